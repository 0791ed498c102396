/*
 * Sort data is appended to unnamed files and read back by offset, and each failure becomes a
 * message held by the storage that made the file. A caller that gets false or null finds the
 * reason in failure(), where a later failure overwrites an earlier one.
 */
#include "platform/PosixSortStorage.hpp"

#include <cerrno>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

// A work file; its failures are told to the storage's `failure`.
class PosixSortWorkFile final : public SortWorkFile {
 public:
  PosixSortWorkFile(int fd, const std::string& directory, std::string& failure)
      : fd_(fd), directory_(directory), failure_(failure) {}

  bool append(std::span<const std::uint8_t> bytes) override {
    if (writeAll(fd_.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
      return true;
    }
    failure_ = "a work file in " + directory_ + " could not be written: " + errorText(errno);
    return false;
  }

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const ByteRead read = readAllAt(fd_.get(), offset, into);
    // A short read fails too: 1000 bytes got of 4096 asked for gives false, with no system error
    // text in the message.
    if (!read.failed && read.count == into.size()) return true;
    failure_ = "a work file in " + directory_ + " could not be read back" +
               (read.failed ? ": " + errorText(errno) : "");
    return false;
  }

 private:
  OwnedDescriptor fd_;
  // Both references point into the storage, so a work file must not be used after its storage is
  // destroyed.
  const std::string& directory_;
  std::string& failure_;
};

}  // namespace

std::unique_ptr<SortWorkFile> PosixSortStorage::createWorkFile() {
  const int fd = openUnnamedFile(directory_);
  if (fd < 0) {
    failure_ = "no work file can be made in " + directory_ + ": " + errorText(errno);
    return nullptr;
  }
  return std::make_unique<PosixSortWorkFile>(fd, directory_, failure_);
}

std::string sortWorkDirectory(const char* temporaryDirectory) {
  if (temporaryDirectory == nullptr || *temporaryDirectory == '\0') return "/tmp";
  return temporaryDirectory;
}

}  // namespace keldorscan
