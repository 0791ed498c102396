#include "platform/PosixOutputFile.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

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

std::unique_ptr<Output> openPosixStandardOutput() {
  return std::make_unique<PosixStreamOutput>(STDOUT_FILENO);
}

std::unique_ptr<Output> createPosixOutputFile(const std::string& requested, std::string& error) {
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

}  // namespace keldorscan
