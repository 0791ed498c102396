#include "platform/PosixIo.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace keldorscan {

bool writeAll(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

ByteRead readAllAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  ByteRead result;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return result;
  while (result.count < into.size()) {
    const ssize_t got = ::pread(fd, into.data() + result.count, into.size() - result.count,
                                static_cast<off_t>(offset + result.count));
    if (got < 0) {
      if (errno == EINTR) continue;
      result.failed = true;
      break;
    }
    if (got == 0) break;
    result.count += static_cast<std::size_t>(got);
  }
  return result;
}

std::string errorText(int error) {
  std::array<char, 256> text{};
  return ::strerror_r(error, text.data(), text.size());
}

int openUnnamedFile(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, removed before use.
  std::string name = directory + "/keldorscan-XXXXXX";
  // mkostemp creates the file exclusively (O_CREAT | O_EXCL) with mode 0600.
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -1;
  if (::unlink(name.c_str()) == 0) return named;
  // Some file systems remove no file that is still open.
  ::close(named);
  ::unlink(name.c_str());
  return -1;
}

OwnedDescriptor::~OwnedDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool OwnedDescriptor::close() {
  const int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor whatever close() returns, and every byte
  // went through write() before: an interrupted close is no failure. It is
  // never retried, since the number may already belong to another file.
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace keldorscan
