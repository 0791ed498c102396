/*
 * Plays the platform's files, reports and sort work files in memory, with failures that a test
 * orders through public fields. The platform hands out objects by name: a map file gets its own
 * copy of the bytes, while a report writes into the string kept in the platform, so its text
 * outlives the report object. Work files look up their limits in the storage that made them.
 */
#include "support/MemoryPlatform.hpp"

#include <algorithm>

namespace keldorscan::testing {

ByteRead MemoryMapFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  ByteRead read;
  std::uint64_t end = bytes_.size();
  if (unreadableFrom) end = std::min(end, *unreadableFrom);
  if (offset < end) {
    read.count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), end - offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), read.count, into.begin());
  }
  // A short read counts as failed only where unreadableFrom cut it off. With 10 bytes held and a
  // limit of 6, reading 4 at offset 4 gives 2 bytes and a failure; with no limit, reading 4 at
  // offset 8 gives 2 bytes and a plain end.
  read.failed = read.count < into.size() && unreadableFrom && offset + read.count < bytes_.size();
  return read;
}

std::optional<std::string> MemoryConsole::readLine() {
  if (input.empty()) return std::nullopt;
  std::string line = std::move(input.front());
  input.pop_front();
  return line;
}

bool MemoryReport::write(std::span<const char> bytes) {
  // A piece that would pass the capacity is refused whole; none of it is kept.
  if (capacity && bytes_.size() + bytes.size() > *capacity) return false;
  bytes_.append(bytes.data(), bytes.size());
  return true;
}

namespace {

class MemorySortWorkFile final : public SortWorkFile {
 public:
  explicit MemorySortWorkFile(MemorySortStorage& storage) : storage_(storage) {}

  bool append(std::span<const std::uint8_t> bytes) override {
    if (storage_.capacity && bytes_.size() + bytes.size() > *storage_.capacity) return false;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    storage_.largestFile = std::max(storage_.largestFile, bytes_.size());
    return true;
  }

  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Unlike a map file, a work file gives no partial reads. The offset is compared first so that
    // the subtraction cannot wrap.
    if (storage_.readsFail || offset > bytes_.size() || into.size() > bytes_.size() - offset) {
      return false;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }

 private:
  // Consulted at each call, so a test can order a failure midway; the storage must outlive its
  // files.
  MemorySortStorage& storage_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<SortWorkFile> MemorySortStorage::createWorkFile() {
  if (createFails) return nullptr;
  ++filesCreated;
  return std::make_unique<MemorySortWorkFile>(*this);
}

MapFileOpening MemoryPlatform::openMapFile(const std::string& name) {
  MapFileOpening opening;
  // Looked up before mapFiles, so a name listed in both fails to open.
  if (const auto failing = failingOpens.find(name); failing != failingOpens.end()) {
    opening.error = failing->second;
    return opening;
  }
  const auto found = mapFiles.find(name);
  if (found == mapFiles.end()) {
    opening.error = OpenError::kFileNotFound;
    return opening;
  }
  opening.file = std::make_unique<MemoryMapFile>(found->second);
  return opening;
}

std::unique_ptr<ReportDestination> MemoryPlatform::openReportFile(const std::string& name) {
  if (reportOpenFails) return nullptr;
  // A std::map keeps this reference valid while other reports are added. Opening the same name
  // again empties what it held.
  std::string& bytes = reports[name];
  bytes.clear();
  return std::make_unique<MemoryReport>(bytes);
}

std::unique_ptr<ReportDestination> MemoryPlatform::openPrinter(PrinterDevice device) {
  static constexpr const char* kNames[] = {"<PRN>", "<LPT1>", "<LPT2>"};
  // The device's value is the index, so it must be 0, 1 or 2.
  return openReportFile(kNames[static_cast<int>(device)]);
}

}  // namespace keldorscan::testing
