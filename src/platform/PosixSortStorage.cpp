#include "platform/PosixSortStorage.hpp"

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
  const int fd = openUnnamedFile(directory_);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixSortWorkFile>(fd);
}

std::string sortWorkDirectory(const char* temporaryDirectory) {
  if (temporaryDirectory == nullptr || *temporaryDirectory == '\0') return "/tmp";
  return temporaryDirectory;
}

}  // namespace keldorscan
