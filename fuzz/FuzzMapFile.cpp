// Runs the whole pass over a map file, from the first tag to the resource
// summary, on the fuzzer's bytes held in memory. The console is discarded;
// the report is checked as it is written: every line holds at most 132
// characters (not counting the NUL marks in front of control bytes) and
// ends in CR LF. The unit sort gets a small memory budget, so that a
// section of a few hundred units already goes through its work files.
// Built a second time as fuzz_unreadable_map_file, in which the input's
// first two bytes say where the map file stops being readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "classic/MapReport.hpp"
#include "classic/ReportLine.hpp"
#include "classic/ReportWriter.hpp"
#include "common/FatalError.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

using keldorscan::testing::MemoryMapFile;
using keldorscan::testing::MemorySortStorage;

// A console that keeps nothing: a truncated tile map shows one read failure
// per missing tile, which would otherwise pile up here.
class DiscardingConsole final : public keldorscan::Console {
 public:
  void clearScreen() override {}
  void show(std::string_view text) override { shown += text.size(); }
  void showLine(std::string_view text) override { shown += text.size() + 1; }
  std::optional<std::string> readLine() override { return std::nullopt; }
  void showError(std::string_view) override {}
  void flush() override {}

  std::size_t shown = 0;
};

// Checks the report's line format as the bytes arrive, keeping none of them.
class CheckedReport final : public keldorscan::ReportDestination {
 public:
  bool write(std::span<const char> bytes) override {
    for (const char c : bytes) take(static_cast<unsigned char>(c));
    return true;
  }
  bool close() override {
    // The report ends with a whole line.
    if (state_ != State::kText || characters_ != 0) std::abort();
    return true;
  }

 private:
  enum class State { kText, kMarked, kCarriageReturn };

  void take(unsigned char c) {
    switch (state_) {
      case State::kMarked:
        // A NUL mark stands only in front of a byte below 32.
        if (c >= 32) std::abort();
        count();
        state_ = State::kText;
        return;
      case State::kCarriageReturn:
        if (c != '\n') std::abort();
        characters_ = 0;
        state_ = State::kText;
        return;
      case State::kText:
        if (c == '\0') {
          state_ = State::kMarked;
        } else if (c == '\r') {
          state_ = State::kCarriageReturn;
        } else {
          // Any other byte below 32 comes with its mark.
          if (c < 32) std::abort();
          count();
        }
        return;
    }
  }

  void count() {
    if (++characters_ > keldorscan::kReportWidth) std::abort();
  }

  State state_ = State::kText;
  std::size_t characters_ = 0;
};

// Small enough that 512 unit records fill a run and spill it.
constexpr std::size_t kSortMemoryBudget = 8 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef KELDORSCAN_FUZZ_UNREADABLE
  // The first two bytes give the offset, little-endian, from which the map
  // file (the rest of the input) cannot be read: a read error, not its end.
  if (size < 2) return 0;
  const std::uint64_t unreadableFrom = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
#endif
  MemoryMapFile mapFile(std::vector<std::uint8_t>(data, data + size));
#ifdef KELDORSCAN_FUZZ_UNREADABLE
  mapFile.unreadableFrom = unreadableFrom;
#endif
  DiscardingConsole console;
  keldorscan::ReportWriter report(std::make_unique<CheckedReport>());
  MemorySortStorage storage;
  const keldorscan::UnitSortSettings sortSettings{storage, kSortMemoryBudget};
  std::string inputName = "FUZZ.PUD";
  inputName.resize(64, ' ');
  try {
    keldorscan::reportMapFile(console, mapFile, inputName, report, sortSettings);
    report.closeReport();
  } catch (const keldorscan::FatalStop&) {
    // The in-memory storage never fails, nor does the report.
    std::abort();
  }
  return 0;
}
