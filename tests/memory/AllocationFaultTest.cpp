// Memory running out, in memory: every allocation of this test program goes
// through the allocator below, which a test can make fail, the Nth one or
// any larger than a bound. Running out is the fatal stop wherever it
// happens, and the unit sort asks for memory by the records that arrive, not
// by what a section claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "classic/UnitSort.hpp"
#include "fixtures/MapBuilder.hpp"
#include "run/RunDriver.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

// What the allocator is told to do while a test has armed it.
struct AllocationFaults {
  bool armed = false;
  std::size_t made = 0;    // allocations since it was armed
  std::size_t failAt = 0;  // the allocation that fails, from 1; 0 for none
  std::size_t largest = std::numeric_limits<std::size_t>::max();
};

AllocationFaults faults;

void* allocate(std::size_t size) {
  if (faults.armed) {
    ++faults.made;
    if (faults.made == faults.failAt || size > faults.largest) throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;
using fixtures::text;

// What a whole run in memory left.
struct RunOutcome {
  bool escaped = false;  // an exception left the run
  int status = -1;
  std::size_t allocations = 0;
  std::string console;
  std::string errors;
  std::string report;
};

// A map file read where the test holds it, so that opening it allocates no
// copy of its bytes.
class HeldMapFile final : public MapFile {
 public:
  explicit HeldMapFile(const Bytes& bytes) : bytes_(bytes) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    ByteRead read;
    if (offset < bytes_.size()) {
      read.count =
          static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), read.count, into.begin());
    }
    return read;
  }
  bool close() override { return true; }

 private:
  const Bytes& bytes_;
};

// The in-memory platform with the map file "map.pud" held by the test.
class HeldMapPlatform final : public Platform {
 public:
  explicit HeldMapPlatform(const Bytes& map) : map_(map) {}
  Console& console() override { return inner.console(); }
  bool isExistingFile(const std::string& name) override { return name == "map.pud"; }
  MapFileOpening openMapFile(const std::string&) override {
    return {.file = std::make_unique<HeldMapFile>(map_)};
  }
  std::unique_ptr<ReportDestination> openReportFile(const std::string& name) override {
    return inner.openReportFile(name);
  }
  std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) override {
    return inner.openPrinter(device);
  }
  SortStorage& sortStorage() override { return inner.sortStorage(); }

  testing::MemoryPlatform inner;

 private:
  const Bytes& map_;
};

RunOutcome runArmed(const Bytes& map, AllocationFaults armedWith,
                    std::size_t sortBudget = kUnitSortMemoryBudget) {
  HeldMapPlatform held(map);
  testing::MemoryPlatform& platform = held.inner;
  const std::vector<std::string> arguments = {"map.pud", "out.txt"};
  RunOutcome outcome;
  faults = armedWith;
  faults.armed = true;
  try {
    outcome.status = run::runKeldorscan(held, arguments, sortBudget);
  } catch (...) {
    outcome.escaped = true;
  }
  outcome.allocations = faults.made;
  faults = {};
  outcome.console = platform.memoryConsole().output;
  outcome.errors = platform.memoryConsole().errors;
  if (const auto report = platform.reports.find("OUT.TXT"); report != platform.reports.end()) {
    outcome.report = report->second;
  }
  return outcome;
}

MapBuilder sectionsBeforeUnits() {
  return MapBuilder()
      .section("TYPE", text("KELDOR MAP"))
      .section("DESC", text("Memory"))
      .section("ERA ", fixtures::le16(1))
      .dimensions(4, 4)
      .section("OWNR", fixtures::repeat(5, 16))
      .tiles(std::vector<std::uint16_t>(16, 112));
}

// The report of a map less its resource summary.
std::string withoutSummary(const std::string& report) {
  return report.substr(0, report.rfind("\r\nTREE COUNT: "));
}

const std::string kMemoryStop = "\nRun time error number: 013 \n";

// Each allocation of a whole run fails in turn, one run each, on a map whose
// unit listing goes through the sort's work files. The run either gets past
// the failure unchanged (where the standard library has a way round it) or
// ends with the fatal stop, its output so far kept; never with an exception
// of its own.
TEST(AllocationFault, EveryFailedAllocationIsTheFatalStop) {
  const Bytes map = sectionsBeforeUnits().units(fixtures::randomUnitRecords(2000, 5)).bytes();
  constexpr std::size_t kSmallBudget = 8192;
  const RunOutcome whole = runArmed(map, {}, kSmallBudget);
  ASSERT_EQ(whole.status, 0);
  ASSERT_FALSE(whole.escaped);
  for (std::size_t n = 1; n <= whole.allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(whole.allocations));
    const RunOutcome run = runArmed(map, {.failAt = n}, kSmallBudget);
    ASSERT_FALSE(run.escaped);
    if (run.status == 0) {
      EXPECT_EQ(run.console, whole.console);
      EXPECT_EQ(run.report, whole.report);
      continue;
    }
    EXPECT_EQ(run.status, 32);
    EXPECT_EQ(run.errors, kMemoryStop);
    EXPECT_TRUE(whole.console.starts_with(run.console));
    EXPECT_TRUE(whole.report.starts_with(run.report));
  }
}

// A listing of 101 records (one in the file, then the hundred failed reads
// that end it) in a section that claims four billion bytes: the sort takes
// memory for what arrives. No allocation may reach 8 MiB.
TEST(AllocationFault, SortMemoryGrowsWithTheRecordsRead) {
  const Bytes map = sectionsBeforeUnits()
                        .sectionWithLength("UNIT", 4'000'000'000u,
                                           fixtures::unitRecords({{.x = 1, .y = 2, .type = 92}}))
                        .bytes();
  const RunOutcome run = runArmed(map, {.largest = std::size_t{8} << 20});
  ASSERT_FALSE(run.escaped);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  // Each failed read lists a record of blanks: player 33.
  std::size_t blankRecords = 0;
  for (std::size_t at = run.report.find("\r\n33 - "); at != std::string::npos;
       at = run.report.find("\r\n33 - ", at + 1)) {
    ++blankRecords;
  }
  EXPECT_EQ(blankRecords, 100u);
  EXPECT_NE(run.report.find(" 1 - Gold Mine            -    1,   2 -      0 -  0\r\n"),
            std::string::npos);
}

// The sort runs out of memory part way through a listing of 200,000 units
// (no allocation may reach 1.5 MiB, so its run stops growing at 1 MiB): the
// lines written before the listing stay in the report.
TEST(AllocationFault, MemoryStopKeepsTheLinesWrittenBefore) {
  const MapBuilder before = sectionsBeforeUnits();
  const RunOutcome complete = runArmed(MapBuilder(before).units({}).bytes(), {});
  ASSERT_EQ(complete.status, 0);

  const Bytes map = MapBuilder(before).units(fixtures::randomUnitRecords(200'000, 8)).bytes();
  const RunOutcome run = runArmed(map, {.largest = std::size_t{3} << 19});
  ASSERT_FALSE(run.escaped);
  EXPECT_EQ(run.status, 32);
  EXPECT_EQ(run.errors, kMemoryStop);
  EXPECT_EQ(run.report, withoutSummary(complete.report));
  EXPECT_TRUE(complete.console.starts_with(run.console));
}

}  // namespace
}  // namespace keldorscan
