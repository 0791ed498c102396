#include "platform/PosixSortStorage.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace keldorscan {

namespace {

class PosixSortWorkFile final : public SortWorkFile {
 public:
  explicit PosixSortWorkFile(int fd) : fd_(fd) {}
  ~PosixSortWorkFile() override { ::close(fd_); }
  PosixSortWorkFile(const PosixSortWorkFile&) = delete;
  PosixSortWorkFile& operator=(const PosixSortWorkFile&) = delete;

  bool append(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      const std::uint64_t at = offset + done;
      if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
      const ssize_t got =
          ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SortWorkFile> PosixSortStorage::createWorkFile() {
  // mkstemp creates the file exclusively (O_CREAT | O_EXCL) with mode 0600.
  std::string name = directory_ + "/keldorscan-sort-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  if (::unlink(name.c_str()) != 0) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::make_unique<PosixSortWorkFile>(fd);
}

std::string sortWorkDirectory(const char* temporaryDirectory) {
  if (temporaryDirectory == nullptr || *temporaryDirectory == '\0') return "/tmp";
  return temporaryDirectory;
}

}  // namespace keldorscan
