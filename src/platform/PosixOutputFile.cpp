#include "platform/PosixOutputFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/PosixAccessLists.hpp"
#include "platform/PosixIo.hpp"
#include "platform/PosixOutputs.hpp"
#include "platform/TerminationCleanup.hpp"

namespace keldorscan {

namespace {

// The descriptor that a name of the system's stands for: /dev/stdout,
// /dev/stderr, /dev/stdin, /dev/fd/N and /proc/self/fd/N. Opened by name,
// such a file would be a new opening of it, which would write from its
// start over what is there, whatever the shell's >> asked.
std::optional<int> descriptorNamed(std::string_view path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view number = path.substr(prefix.size());
    int fd = -1;
    const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), fd);
    if (failed == std::errc() && end == number.data() + number.size() && !number.empty() &&
        number.front() != '-') {
      return fd;
    }
  }
  return std::nullopt;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name at the end of the chain of symbolic links that starts at `path`,
// which need not exist: a link keeps pointing where it did, and the file it
// points to is replaced, or made. A system name of a descriptor ends the
// chain. Empty, with `error` set, when the chain cannot be followed.
std::optional<std::string> followLinks(std::string path, int& error) {
  constexpr int kMostLinks = 40;  // as the kernel allows in one path
  for (int link = 0; link <= kMostLinks; ++link) {
    if (descriptorNamed(path)) return path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      error = errno;
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::vector<char> target(PATH_MAX);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      error = length < 0 ? errno : ENAMETOOLONG;
      return std::nullopt;
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    if (!next.starts_with('/') && path.find('/') != std::string::npos) {
      next.insert(0, folderOf(path) + "/");
    }
    path = std::move(next);
  }
  error = ELOOP;
  return std::nullopt;
}

// A descriptor given to the program, written as it is through a copy of it.
Expected<std::unique_ptr<Output>> descriptorOutput(int fd, const ClosedStandardDescriptors& closed,
                                                   const std::string& requested) {
  if ((fd == STDIN_FILENO && closed.input) || (fd == STDOUT_FILENO && closed.output) ||
      (fd == STDERR_FILENO && closed.error)) {
    return std::make_unique<PosixStreamOutput>(-1, false);
  }
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return failWith(requested + ": " + errorText(errno));
  return std::make_unique<PosixStreamOutput>(copy, true);
}

// A new file to take the place of `path` (a regular file, or no file): made
// in the same folder, with the old file's owner, group, permissions and
// access control list as far as this process may give them.
Expected<std::unique_ptr<Output>> replacingFile(const std::string& path, const struct stat* old,
                                                const std::string& requested,
                                                TerminationCleanup* cleanup) {
  std::string folder = folderOf(path);
  // Made before the file, so that once it is made only the output's own
  // allocation can fail for memory.
  std::string target = path;
  // A new file gets what the umask leaves of 0666, as any other. One that
  // replaces a file is made for this process alone until it has the old
  // one's owner and permissions, so that no one can open it in between.
  const mode_t mode = old != nullptr ? 0600 : 0666;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  int openError = fd < 0 ? errno : 0;
  std::string temporaryName;
  std::uint64_t registration = 0;
  std::unique_ptr<PosixReplacingFile> output;
  try {
    if (fd < 0 && (openError == EOPNOTSUPP || openError == EISDIR || openError == EINVAL)) {
      // Where the folder cannot hold an unnamed file, the file's name is
      // removed should a signal end the run, from the moment it is made.
      registration = TerminationCleanup::makeRemovedOnSignal(cleanup, [&] {
        fd = createTemporaryFile(folder, mode, temporaryName);
        openError = fd < 0 ? errno : 0;
        return fd >= 0 ? temporaryName : std::string();
      });
    }
    if (fd < 0) {
      return failWith(folder + ": " + errorText(openError) + " (the folder of " + requested + ")");
    }
    // (The names are moved only once the output's memory is there.)
    output = std::make_unique<PosixReplacingFile>(fd, std::move(target), std::move(folder),
                                                  std::move(temporaryName), cleanup, registration);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the output owned the file: the file goes.
    if (fd >= 0) {
      if (!temporaryName.empty()) ::unlink(temporaryName.c_str());
      ::close(fd);
    }
    if (cleanup != nullptr) cleanup->forget(registration);
    throw;
  }
  if (old == nullptr) return output;
  // The set-user-ID and set-group-ID bits go with the owner and group who
  // set them, never to another.
  // What cannot be given stays the process's own, which the check below
  // sees.
  if (::fchown(fd, old->st_uid, old->st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
  }
  struct stat made {};
  mode_t permissions = old->st_mode & 07777;
  if (::fstat(fd, &made) != 0 || made.st_uid != old->st_uid || made.st_gid != old->st_gid) {
    permissions &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  const Expected<std::optional<std::string>> list = accessListAt(path, AccessList::kAccess);
  if (!list) return tl::unexpected(list.error());
  if (::fchmod(fd, permissions) != 0 || !giveAccessList(fd, AccessList::kAccess, *list)) {
    return failWith(requested + ": " + errorText(errno));
  }
  return output;
}

}  // namespace

std::unique_ptr<Output> openPosixStandardOutput(const ClosedStandardDescriptors& closed) {
  return std::make_unique<PosixStreamOutput>(closed.output ? -1 : STDOUT_FILENO, false);
}

Expected<std::unique_ptr<Output>> createPosixOutputFile(const std::string& requested,
                                                        OutputNaming naming,
                                                        const ClosedStandardDescriptors& closed,
                                                        TerminationCleanup* cleanup) {
  if (requested.empty() || requested.find('\0') != std::string::npos) {
    return failWith("'" + requested + "': " + errorText(ENOENT));
  }
  std::string path = requested;
  struct stat status {};
  bool exists = false;
  if (naming == OutputNaming::kByUser) {
    int error = 0;
    std::optional<std::string> target = followLinks(requested, error);
    if (!target) return failWith(requested + ": " + errorText(error));
    if (const std::optional<int> fd = descriptorNamed(*target)) {
      return descriptorOutput(*fd, closed, requested);
    }
    path = std::move(*target);
    exists = ::stat(path.c_str(), &status) == 0;
  } else {
    // A name the user did not give is never followed, nor opened: what
    // stands there other than a regular file was put there by someone else.
    exists = ::lstat(path.c_str(), &status) == 0;
    if (exists && S_ISLNK(status.st_mode)) {
      return failWith(requested +
                      ": is a symbolic link, which is not followed for a name the user did not "
                      "give: remove it, or name the output with -o");
    }
    if (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
      return failWith(requested +
                      ": is not a regular file (a device, FIFO or socket): not written");
    }
  }
  if (exists && S_ISDIR(status.st_mode)) return failWith(requested + ": " + errorText(EISDIR));
  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a pipe, a socket: written as it is, never replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failWith(requested + ": " + errorText(errno));
    return std::make_unique<PosixStreamOutput>(fd, true);
  }
  return replacingFile(path, exists ? &status : nullptr, requested, cleanup);
}

}  // namespace keldorscan
