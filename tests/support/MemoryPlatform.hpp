#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.hpp"

namespace keldorscan::testing {

// A map file held in memory.
class MemoryMapFile final : public MapFile {
 public:
  explicit MemoryMapFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  bool close() override { return closeSucceeds; }

  bool closeSucceeds = true;
  // Reads of bytes at or past this offset fail as unreadable, not as ended.
  std::optional<std::uint64_t> unreadableFrom;

 private:
  std::vector<std::uint8_t> bytes_;
};

// A console that keeps what is shown and answers reads from a script.
class MemoryConsole final : public Console {
 public:
  void clearScreen() override { output += "<clear>"; }
  void show(std::string_view text) override { output.append(text); }
  void showLine(std::string_view text) override {
    output.append(text);
    output.push_back('\n');
  }
  std::optional<std::string> readLine() override;
  void showError(std::string_view text) override { errors.append(text); }
  void flush() override {}

  std::string output;
  std::string errors;
  std::deque<std::string> input;  // one entry per line typed; empty means input has ended
};

// A report destination that keeps the bytes written to it.
class MemoryReport final : public ReportDestination {
 public:
  explicit MemoryReport(std::string& bytes) : bytes_(bytes) {}
  bool write(std::span<const char> bytes) override;
  bool close() override { return closeSucceeds; }

  // Writes fail once this many bytes have been taken.
  std::optional<std::size_t> capacity;
  bool closeSucceeds = true;

 private:
  std::string& bytes_;
};

// Sort work files held in memory, with failures to order.
class MemorySortStorage final : public SortStorage {
 public:
  std::unique_ptr<SortWorkFile> createWorkFile() override;

  bool createFails = false;
  // Appends fail once a work file would hold more than this many bytes.
  std::optional<std::size_t> capacity;
  bool readsFail = false;
  // What was asked of it.
  std::size_t filesCreated = 0;
  std::size_t largestFile = 0;
};

// A whole platform in memory: map files by name, reports kept by name.
class MemoryPlatform final : public Platform {
 public:
  Console& console() override { return console_; }
  bool isExistingFile(const std::string& name) override { return mapFiles.contains(name); }
  MapFileOpening openMapFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openReportFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) override;
  SortStorage& sortStorage() override { return memorySortStorage; }

  MemoryConsole& memoryConsole() { return console_; }
  MemorySortStorage memorySortStorage;

  std::map<std::string, std::vector<std::uint8_t>> mapFiles;
  std::map<std::string, std::string> reports;
  std::map<std::string, OpenError> failingOpens;  // map files whose open fails
  bool reportOpenFails = false;

 private:
  MemoryConsole console_;
};

}  // namespace keldorscan::testing
