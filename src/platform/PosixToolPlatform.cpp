#include "platform/PosixToolPlatform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/PosixIo.hpp"
#include "platform/PosixSiteOutput.hpp"

namespace keldorscan {

namespace {

// The system's words for an error number; safe to call from any thread.
std::string errorText(int error) {
  std::array<char, 256> text{};
  return ::strerror_r(error, text.data(), text.size());
}

class PosixReadOnlyMap final : public MapFile {
 public:
  PosixReadOnlyMap(int fd, std::uint64_t base) : fd_(fd), base_(base) {}

  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    return readAllAt(fd_.get(), base_ + offset, into);
  }
  bool close() override { return fd_.close(); }

 private:
  OwnedDescriptor fd_;
  std::uint64_t base_;  // where the map starts in the file
};

// An unnamed file in `directory`, gone when it is closed; -1 on failure.
int createUnnamedFile(const std::string& directory, mode_t mode) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = directory + "/.keldormap-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Copies what `from` delivers, to its end, into a new unnamed file: a
// pipe's bytes, so that they can be read by offset.
OpenedMap holdStream(int from, const std::string& temporaryDirectory) {
  OpenedMap opened;
  const int fd = createUnnamedFile(temporaryDirectory, 0600);
  if (fd < 0) {
    opened.error = "cannot hold the input in " + temporaryDirectory + ": " + errorText(errno);
    return opened;
  }
  auto file = std::make_unique<PosixReadOnlyMap>(fd, 0);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  std::uint64_t size = 0;
  for (;;) {
    const ssize_t got = ::read(from, block.get(), kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      opened.error = errorText(errno);
      return opened;
    }
    if (got == 0) break;
    if (!writeAll(fd, {block.get(), static_cast<std::size_t>(got)})) {
      opened.error = "cannot hold the input in " + temporaryDirectory + ": " + errorText(errno);
      return opened;
    }
    size += static_cast<std::uint64_t>(got);
  }
  opened.file = std::move(file);
  opened.size = size;
  return opened;
}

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

// Standard output, or a device or pipe named as the output: written as it
// is.
class PosixStreamOutput final : public Output {
 public:
  // Owns `fd` unless it is standard output.
  explicit PosixStreamOutput(int fd) : fd_(fd) {}
  ~PosixStreamOutput() override {
    if (fd_ != STDOUT_FILENO) ::close(fd_);
  }
  PosixStreamOutput(const PosixStreamOutput&) = delete;
  PosixStreamOutput& operator=(const PosixStreamOutput&) = delete;

  bool write(std::span<const char> bytes) override {
    if (writeAll(fd_, bytes)) return true;
    error_ = errno;
    return false;
  }
  bool commit() override { return error_ == 0; }
  std::string failure() const override { return error_ == EPIPE ? "" : errorText(error_); }

 private:
  int fd_;
  int error_ = 0;
};

// A file written beside its final name and given that name on commit, so
// that the name holds the old file or the whole new one, never a part. It
// is unnamed while it is written where the file system allows it, so that
// a run killed at any moment leaves nothing behind.
class PosixOutputFile final : public Output {
 public:
  PosixOutputFile(int fd, std::string path, std::string directory, std::string temporaryName)
      : fd_(fd),
        path_(std::move(path)),
        directory_(std::move(directory)),
        temporaryName_(std::move(temporaryName)) {}
  ~PosixOutputFile() override {
    if (!committed_ && !temporaryName_.empty()) ::unlink(temporaryName_.c_str());
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool write(std::span<const char> bytes) override {
    if (writeAll(fd_.get(), bytes)) return true;
    return fail(errno);
  }

  bool commit() override {
    if (error_ != 0) return false;
    if (::fsync(fd_.get()) != 0) return fail(errno);
    if (temporaryName_.empty() && !giveName()) return false;
    if (::rename(temporaryName_.c_str(), path_.c_str()) != 0) return fail(errno);
    committed_ = true;
    if (!fd_.close()) return fail(errno);
    return true;
  }

  std::string failure() const override { return errorText(error_); }

 private:
  bool fail(int error) {
    error_ = error;
    return false;
  }

  // Links the unnamed file into its directory under a name of its own.
  bool giveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = directory_ + "/.keldormap-" + std::to_string(random());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporaryName_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return fail(errno);
    }
    return fail(EEXIST);
  }

  OwnedDescriptor fd_;
  std::string path_;
  std::string directory_;
  std::string temporaryName_;  // empty while the file has no name
  bool committed_ = false;
  int error_ = 0;
};

}  // namespace

PosixToolPlatform::PosixToolPlatform(std::string temporaryDirectory)
    : temporaryDirectory_(std::move(temporaryDirectory)),
      sortStorage_(temporaryDirectory_),
      standardOutput_(std::make_unique<PosixStreamOutput>(STDOUT_FILENO)) {}

PosixToolPlatform::~PosixToolPlatform() = default;

OpenedMap PosixToolPlatform::openMap(const std::string& path) {
  OpenedMap opened;
  if (path.find('\0') != std::string::npos) {
    opened.error = errorText(EINVAL);
    return opened;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    opened.error = errorText(errno);
    return opened;
  }
  OwnedDescriptor owned(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    opened.error = errorText(errno);
  } else if (S_ISREG(status.st_mode)) {
    opened.file = std::make_unique<PosixReadOnlyMap>(::dup(fd), 0);
    opened.size = static_cast<std::uint64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    opened.error = errorText(EISDIR);
  } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    opened = holdStream(fd, temporaryDirectory_);
  } else {
    opened.error = "not a regular file";
  }
  return opened;
}

OpenedMap PosixToolPlatform::openStandardInput() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
    // Read from where standard input stands, as a stream would be.
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    const int fd = ::dup(STDIN_FILENO);
    if (at >= 0 && fd >= 0) {
      OpenedMap opened;
      const auto base = static_cast<std::uint64_t>(at);
      const auto size = static_cast<std::uint64_t>(status.st_size);
      opened.file = std::make_unique<PosixReadOnlyMap>(fd, base);
      opened.size = size > base ? size - base : 0;
      return opened;
    }
    if (fd >= 0) ::close(fd);
  }
  return holdStream(STDIN_FILENO, temporaryDirectory_);
}

PathKind PosixToolPlatform::pathKind(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  return S_ISDIR(status.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

bool PosixToolPlatform::sameFile(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void PosixToolPlatform::findFiles(const std::string& directory, std::string_view suffix,
                                  std::vector<std::string>& files,
                                  std::vector<WalkFailure>& failures) {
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

Output& PosixToolPlatform::standardOutput() {
  return *standardOutput_;
}

bool PosixToolPlatform::standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool PosixToolPlatform::errorOutputIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void PosixToolPlatform::writeError(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

std::unique_ptr<Output> PosixToolPlatform::createOutputFile(const std::string& requested,
                                                            std::string& error) {
  struct stat status {};
  const bool exists = ::stat(requested.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    error = errorText(EISDIR);
    return nullptr;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A device, a pipe: written as it is, never replaced.
    const int fd = ::open(requested.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = errorText(errno);
      return nullptr;
    }
    return std::make_unique<PosixStreamOutput>(fd);
  }
  // A symbolic link keeps pointing where it did: the file it names is
  // replaced.
  std::string path = requested;
  if (exists) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(requested.c_str(), nullptr),
                                                         &std::free);
    if (resolved) path = resolved.get();
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  std::string temporaryName;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    temporaryName = directory + "/.keldormap-XXXXXX";
    fd = ::mkostemp(temporaryName.data(), O_CLOEXEC);
  }
  if (fd < 0) {
    error = errorText(errno);
    return nullptr;
  }
  auto output = std::make_unique<PosixOutputFile>(fd, path, directory, std::move(temporaryName));
  // The new file keeps the permissions of the one it replaces; a file of a
  // new name gets those that the umask leaves of 0666, as any other (made
  // with 0600, mkostemp's file needs this too). Reading the umask sets it
  // for a moment: this runs before any thread starts.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? status.st_mode & 07777 : 0666 & ~mask;
  if (::fchmod(fd, mode) != 0) {
    error = errorText(errno);
    return nullptr;
  }
  return output;
}

std::unique_ptr<SiteOutput> PosixToolPlatform::createSite(const std::string& folder,
                                                          std::string& error) {
  return PosixSiteOutput::open(folder, error);
}

unsigned PosixToolPlatform::processorCount() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace keldorscan
