#include "platform/PosixDirectoryWalk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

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

// A folder still to read, with the folders the walk went through to reach
// it (device and inode, and the path, of each), itself last: a link to one
// of them would walk it again without end.
struct PendingFolder {
  std::string path;
  std::vector<std::pair<std::pair<dev_t, ino_t>, std::string>> way;
};

// The folder of `way` that `status` is, when it is one of them.
const std::string* folderOnTheWay(const PendingFolder& folder, const struct stat& status) {
  for (const auto& [identity, path] : folder.way) {
    if (identity.first == status.st_dev && identity.second == status.st_ino) return &path;
  }
  return nullptr;
}

}  // namespace

void findPosixFiles(const std::string& directory, std::string_view suffix, bool followLinks,
                    DirectoryWalk& walk) {
  // Folders still to read, depth first; no recursion, so that a deep tree
  // cannot exhaust the stack.
  std::vector<PendingFolder> pending{{directory, {}}};
  while (!pending.empty()) {
    PendingFolder folder = std::move(pending.back());
    pending.pop_back();
    // Closed however the walk of it ends (memory running out included).
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.path.c_str()), ::closedir);
    DIR* const stream = listing.get();
    if (stream == nullptr) {
      walk.failures.push_back({folder.path, errorText(errno)});
      continue;
    }
    struct stat self {};
    if (::fstat(::dirfd(stream), &self) == 0) {
      const FileIdentity identity{static_cast<std::uint64_t>(self.st_dev),
                                  static_cast<std::uint64_t>(self.st_ino), false};
      // (The folder named itself is walked: it is no folder inside.)
      if (!folder.way.empty() &&
          std::find(walk.skipped.begin(), walk.skipped.end(), identity) != walk.skipped.end()) {
        continue;
      }
      folder.way.push_back({{self.st_dev, self.st_ino}, folder.path});
    }
    const std::string prefix = folder.path.ends_with('/') ? folder.path : folder.path + "/";
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        if (errno != 0) walk.failures.push_back({folder.path, errorText(errno)});
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = prefix + std::string(name);
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN || (type == DT_LNK && followLinks)) {
        struct stat status {};
        const bool linked = type == DT_LNK;
        if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
          // A link that leads nowhere: a map that is missing, when it is
          // named as one.
          if (linked && endsWithIgnoringCase(name, suffix)) {
            walk.files.push_back(std::move(path));
          } else if (!linked) {
            walk.failures.push_back({path, errorText(errno)});
          }
          continue;
        }
        type = S_ISDIR(status.st_mode)   ? DT_DIR
               : S_ISREG(status.st_mode) ? DT_REG
               : S_ISLNK(status.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        if (type == DT_DIR && followLinks) {
          if (const std::string* again = folderOnTheWay(folder, status)) {
            walk.failures.push_back({path, "a loop of symbolic links: it leads back to " + *again +
                                               ", not walked again"});
            continue;
          }
        }
      }
      if (type == DT_DIR) {
        pending.push_back({std::move(path), folder.way});
      } else if (type == DT_REG && endsWithIgnoringCase(name, suffix)) {
        walk.files.push_back(std::move(path));
      } else if (type == DT_LNK) {
        ++walk.linksPassedOver;
      }
    }
  }
}

}  // namespace keldorscan
