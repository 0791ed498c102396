#include "platform/PosixSortStorage.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

class PosixSortWorkFile final : public SortWorkFile {
 public:
  explicit PosixSortWorkFile(int fd) : fd_(fd) {}

  bool append(std::span<const std::uint8_t> bytes) override {
    return writeAll(fd_.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const ByteRead read = readAllAt(fd_.get(), offset, into);
    return !read.failed && read.count == into.size();
  }

 private:
  OwnedDescriptor fd_;
};

}  // namespace

std::unique_ptr<SortWorkFile> PosixSortStorage::createWorkFile() {
  // mkostemp creates the file exclusively (O_CREAT | O_EXCL) with mode 0600.
  std::string name = directory_ + "/keldorscan-sort-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::unlink(name.c_str()) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixSortWorkFile>(fd);
}

std::string sortWorkDirectory(const char* temporaryDirectory) {
  if (temporaryDirectory == nullptr || *temporaryDirectory == '\0') return "/tmp";
  return temporaryDirectory;
}

}  // namespace keldorscan
