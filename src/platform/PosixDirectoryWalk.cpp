/*
 * Walks a directory tree with a stack of folders, collecting the regular files whose names match
 * the suffix. A folder taken from the stack is read to its end: subfolders go onto the stack,
 * matching files into `files`. What cannot be opened, read or examined goes into `failures` with
 * the system's words, and the walk continues. Both vectors are only added to.
 */
#include "platform/PosixDirectoryWalk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

// Folds only A to Z, whatever the locale: "A.MAP" ends in ".map". The length check keeps the
// iterator below inside `name`.
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      const auto lower = [](char c) {
                        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                      };
                      return lower(a) == lower(b);
                    });
}

}  // namespace

void findPosixFiles(const std::string& directory, std::string_view suffix,
                    std::vector<std::string>& files, std::vector<WalkFailure>& failures) {
  // Folders still to read, depth first; no recursion, so that a deep tree
  // cannot exhaust the stack.
  std::vector<std::string> pending{directory};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* stream = ::opendir(folder.c_str());
    if (stream == nullptr) {
      failures.push_back({folder, errorText(errno)});
      continue;
    }
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    for (;;) {
      // readdir returns null both at the end and on an error; only errno, cleared before the call,
      // tells them apart.
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        if (errno != 0) failures.push_back({folder, errorText(errno)});
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = prefix + std::string(name);
      unsigned char type = entry->d_type;
      // Not every file system reports the type. lstat leaves links unfollowed, and DT_LNK here
      // just means neither folder nor regular file, so the entry is skipped.
      if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
          failures.push_back({path, errorText(errno)});
          continue;
        }
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        pending.push_back(std::move(path));
      } else if (type == DT_REG && endsWithIgnoringCase(name, suffix)) {
        files.push_back(std::move(path));
      }
    }
    ::closedir(stream);
  }
}

}  // namespace keldorscan
