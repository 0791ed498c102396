/*
 * Carries a command's output to a descriptor, either straight through or by way of a new file that
 * replaces the target at commit. Both outputs keep the first error they meet, refuse further
 * writes after it and report failure from commit. The replacing output flushes its data, gets a
 * temporary name if it has none, and then renames that over the final path. Until that rename the
 * destructor removes the temporary name.
 */
#include "platform/PosixOutputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/TerminationCleanup.hpp"

namespace keldorscan {

PosixStreamOutput::PosixStreamOutput(int fd, bool owned)
    : fd_(fd), owned_(owned && fd >= 0), terminal_(fd >= 0 && ::isatty(fd) == 1) {
  // Set up front, so that write returns before it ever uses descriptor -1.
  if (fd < 0) error_ = EBADF;
}

PosixStreamOutput::~PosixStreamOutput() {
  if (owned_) ::close(fd_);
}

bool PosixStreamOutput::write(std::span<const char> bytes) {
  if (error_ != 0) return false;
  if (writeAll(fd_, bytes)) return true;
  error_ = errno;
  return false;
}

bool PosixStreamOutput::commit() {
  return error_ == 0;
}

std::string PosixStreamOutput::failure() const {
  // A reader of a pipe that has gone needs no message.
  return error_ == EPIPE ? "" : errorText(error_);
}

PosixReplacingFile::PosixReplacingFile(int fd, std::string path, std::string directory,
                                       std::string temporaryName, TerminationCleanup* cleanup,
                                       std::uint64_t registration)
    : fd_(fd),
      path_(std::move(path)),
      directory_(std::move(directory)),
      temporaryName_(std::move(temporaryName)),
      cleanup_(cleanup),
      registration_(registration) {}

// A file still unnamed needs no unlink, as it vanishes with its last descriptor.
PosixReplacingFile::~PosixReplacingFile() {
  if (!committed_ && !temporaryName_.empty()) ::unlink(temporaryName_.c_str());
  if (cleanup_ != nullptr) cleanup_->forget(registration_);
}

bool PosixReplacingFile::write(std::span<const char> bytes) {
  if (error_ != 0) return false;
  if (writeAll(fd_.get(), bytes)) return true;
  return fail(errno);
}

bool PosixReplacingFile::commit() {
  if (error_ != 0) return false;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd_.get()) != 0) return fail(errno);
  // linkat cannot replace an existing path, so an unnamed file is linked under a temporary name
  // first and then renamed.
  if (temporaryName_.empty() && !giveName()) return false;
  if (::rename(temporaryName_.c_str(), path_.c_str()) != 0) return fail(errno);
  // Set right after the rename, which used up the temporary name: the destructor has nothing left
  // to unlink.
  committed_ = true;
  if (cleanup_ != nullptr) cleanup_->forget(registration_);
  if (!fd_.close()) return fail(errno);
  return true;
}

bool PosixReplacingFile::fail(int error) {
  error_ = error;
  return false;
}

namespace {

// A name in `directory` that no file is likely to have.
std::string temporaryNameIn(const std::string& directory, std::random_device& random) {
  return directory + "/.keldormap-" + std::to_string(random()) + std::to_string(random());
}

}  // namespace

bool PosixReplacingFile::giveName() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  std::random_device random;
  // Reported if all 100 names turn out to be taken.
  int error = EEXIST;
  // The name is the output's before the link is made: should memory run
  // out after it, the output still removes it.
  const auto link = [&]() -> std::string {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporaryName_ = temporaryNameIn(directory_, random);
      // AT_SYMLINK_FOLLOW links the open file itself, not the /proc entry that points to it.
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporaryName_.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        return temporaryName_;
      }
      // Cleared so that the destructor cannot unlink another's file of that name, and so that an
      // empty name means failure below.
      temporaryName_.clear();
      if (errno != EEXIST) {
        error = errno;
        return {};
      }
    }
    return {};
  };
  registration_ = TerminationCleanup::makeRemovedOnSignal(cleanup_, link);
  return temporaryName_.empty() ? fail(error) : true;
}

int createTemporaryFile(const std::string& directory, mode_t mode, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporaryNameIn(directory, random);
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    // Only a taken name is tried again; any other error returns -1 with errno intact for the
    // caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace keldorscan
