/*
 * Checks the unit listing first line by line and then as a whole report. A record is packed into
 * one 64-bit value, and the printed line is made from that value alone, so it must hold all that
 * the line shows and also sort in the order of the printed columns. The later tests send whole
 * maps through reportMapFile with in-memory files and look at failed reads, wrapped totals and the
 * sort. A small memory budget forces the sort into its work file, which must either leave the
 * report unchanged or end in a fatal stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "classic/MapReport.hpp"
#include "classic/UnitListing.hpp"
#include "common/FatalError.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;
using fixtures::UnitRecord;

std::string lineOf(const UnitLineLayout& layout, const UnitRecordFields& record) {
  ReportLine line;
  layout.place(line, layout.pack(record));
  // The listing uses 51 of the line's 132 columns; the other 81 must stay blank.
  EXPECT_EQ(line.text().substr(51), std::string(81, ' '));
  return std::string(line.text().substr(0, 51));
}

TEST(UnitLine, ColumnsOfTheListing) {
  const UnitLineLayout layout;
  // Numbers keep only their low digits: owner + 1 and extra two, coordinates four. Owner 255 gives
  // 256 and shows 56, owner 99 gives 100 and shows 0, and x 65535 shows 5535. For types 92 and 93
  // the value is multiplied by 2500, so 40 shows as 100000.
  const struct {
    UnitRecordFields record;
    const char* line;
  } cases[] = {
      {{.x = 10, .y = 20, .type = 92, .owner = 15, .value = 40, .extra = 0},
       "16 - Gold Mine            -   10,  20 - 100000 -  0"},
      {{.x = 5, .y = 7, .type = 0, .owner = 0, .value = 1, .extra = 0},
       " 1 - Footman              -    5,   7 -      1 -  0"},
      {{.x = 0, .y = 0, .type = 45, .owner = 7, .value = 0, .extra = 255},
       " 8 - Dragon Eye of Kilrog -    0,   0 -      0 - 55"},
      // A record of eight blanks, as a failed read leaves it.
      {{.x = 8224, .y = 8224, .type = 32, .owner = 32, .value = 32, .extra = 32},
       "33 - Battleship           - 8224,8224 -     32 - 32"},
      {{.x = 65535, .y = 12345, .type = 93, .owner = 255, .value = 255, .extra = 130},
       "56 - Oil Patch            - 5535,2345 - 637500 - 30"},
      {{.x = 9999, .y = 10000, .type = 92, .owner = 98, .value = 0, .extra = 9},
       "99 - Gold Mine            - 9999,   0 -      0 -  9"},
      {{.x = 1, .y = 2, .type = 200, .owner = 99, .value = 255, .extra = 100},
       " 0 -  0                   -    1,   2 -    255 -  0"},
  };
  for (const auto& c : cases) EXPECT_EQ(lineOf(layout, c.record), c.line);
}

TEST(UnitLine, KeyOrderIsTheByteOrderOfColumnsOneTo38) {
  const UnitLineLayout layout;
  std::vector<UnitRecordFields> records;
  // Owners and coordinates lie around the points where printed digits wrap. Owner 99 prints as 0
  // and must sort before owner 0, which prints as 1; coordinates 0 and 10000 print alike and must
  // tie.
  const int owners[] = {0, 7, 8, 9, 98, 99, 254, 255};
  const int coordinates[] = {0, 9, 10, 99, 100, 9999, 10000, 10009, 12345, 65535};
  std::mt19937 random(7);
  for (int type = 0; type < 256; ++type) {
    for (const int owner : owners) {
      for (int k = 0; k < 6; ++k) {
        records.push_back({.x = static_cast<std::uint16_t>(coordinates[random() % 10]),
                           .y = static_cast<std::uint16_t>(coordinates[random() % 10]),
                           .type = static_cast<std::uint8_t>(type),
                           .owner = static_cast<std::uint8_t>(owner),
                           .value = static_cast<std::uint8_t>(random()),
                           .extra = static_cast<std::uint8_t>(random())});
      }
    }
  }
  // Records are made in rising type order, so without the shuffle the sorts would start from
  // partly ordered input.
  std::shuffle(records.begin(), records.end(), random);

  struct Keyed {
    std::uint64_t packed;
    std::string line;
  };
  std::vector<Keyed> byKey;
  byKey.reserve(records.size());
  for (const UnitRecordFields& r : records) byKey.push_back({layout.pack(r), lineOf(layout, r)});
  std::vector<Keyed> byBytes = byKey;
  // Shifting out the low 16 bits makes records equal when columns 1 to 38 agree, whatever their
  // value and extra. Both sorts are stable and start from the same order, so such ties must come
  // out alike.
  std::stable_sort(byKey.begin(), byKey.end(),
                   [](const Keyed& a, const Keyed& b) { return a.packed >> 16 < b.packed >> 16; });
  std::stable_sort(byBytes.begin(), byBytes.end(), [](const Keyed& a, const Keyed& b) {
    return std::memcmp(a.line.data(), b.line.data(), 38) < 0;
  });
  for (std::size_t i = 0; i < byKey.size(); ++i) ASSERT_EQ(byKey[i].line, byBytes[i].line) << i;
}

// One pass over an in-memory map file, as the run driver makes it.
struct ListingRun {
  std::string report;
  std::string console;
};

// Without a storage argument the run uses its own, for tests that do not look at the work file.
ListingRun runListing(const Bytes& map, std::size_t budget = kUnitSortMemoryBudget,
                      testing::MemorySortStorage* storage = nullptr) {
  testing::MemorySortStorage ownStorage;
  ListingRun run;
  testing::MemoryConsole console;
  testing::MemoryMapFile file(map);
  ReportWriter report(std::make_unique<testing::MemoryReport>(run.report));
  reportMapFile(console, file, "map", report,
                UnitSortSettings{storage ? *storage : ownStorage, budget});
  // Output is buffered, so the report text is complete only after the close.
  report.closeReport();
  run.console = console.output;
  return run;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

const std::string kBlankRecordLine = "33 - Battleship           - 8224,8224 -     32 - 32\r\n";
const std::string kReadFailure = "ERROR READING FILE map\nFILE STATUS IS: +4610\n";

TEST(UnitListing, AtMostOneHundredRecordReadsFail) {
  const Bytes records = fixtures::unitRecords({{.x = 1, .type = 2}, {.x = 2, .type = 2}});
  // A length of 8000 promises 1000 records of eight bytes, but two are present. Reading gives up
  // after 100 failures, and each failed read still lists a blank record.
  const ListingRun run = runListing(MapBuilder().sectionWithLength("UNIT", 8000, records).bytes());
  EXPECT_EQ(countOf(run.console, kReadFailure), 100u);
  EXPECT_EQ(countOf(run.report, kBlankRecordLine), 100u);
  EXPECT_EQ(countOf(run.report, " - Peasant "), 2u);
}

TEST(UnitListing, AnUnreadableLengthGivesOneHundredBlankRecords) {
  // The length field is taken from the blanks: 67372036 records are due,
  // and the reads stop after the hundredth failure among them.
  const ListingRun run = runListing(fixtures::text("UNIT"));
  // One failure for the length field and 100 for the records.
  EXPECT_EQ(countOf(run.console, kReadFailure), 101u);
  EXPECT_EQ(countOf(run.report, kBlankRecordLine), 100u);
}

TEST(UnitListing, GoldCountWrapsAfterTwelveDigits) {
  // 1,568,628 gold mines of 637,500 each come to 1,000,000,350,000.
  const std::vector<UnitRecord> mines(1'568'628, UnitRecord{.type = 92, .value = 255});
  std::vector<UnitRecord> oil = {
      {.type = 93, .value = 1}, {.type = 93, .value = 2}, {.type = 91, .value = 255}};
  std::vector<UnitRecord> all = mines;
  all.insert(all.end(), oil.begin(), oil.end());
  const ListingRun run = runListing(MapBuilder().units(all).bytes());
  // Oil is (1 + 2) x 2500 = 7500: type 91 adds to neither total.
  EXPECT_TRUE(run.report.ends_with("GOLD COUNT: 000000350000\r\nOIL  COUNT: 000000007500\r\n"));
}

TEST(UnitListing, SpilledSortGivesTheSameReportAsTheInMemorySort) {
  const Bytes map = MapBuilder().units(fixtures::randomUnitRecords(60'000, 3)).bytes();
  const ListingRun inMemory = runListing(map);
  // The 60,000 packed records take 480,000 bytes, more than either budget.
  for (const std::size_t budget : {std::size_t{8} << 10, std::size_t{100} << 10}) {
    testing::MemorySortStorage storage;
    const ListingRun spilled = runListing(map, budget, &storage);
    EXPECT_EQ(storage.filesCreated, 1u);
    // All but the last run went through the work file.
    EXPECT_GT(storage.largestFile, 50'000u * 8);
    // Compared as a plain truth value, so a failure names the budget without printing two long
    // reports.
    EXPECT_TRUE(spilled.report == inMemory.report) << "budget " << budget;
  }
}

TEST(UnitListing, SortStorageFailuresAreFatal) {
  const Bytes map = MapBuilder().units(fixtures::randomUnitRecords(5'000, 4)).bytes();
  // Gives the code of the fatal stop, or 0 when the run ends normally. The 5,000 records need
  // 40,000 bytes against a budget of 8192, so the storage is used.
  const auto failureOf = [&](testing::MemorySortStorage& storage) {
    try {
      runListing(map, 8 << 10, &storage);
    } catch (const FatalStop& stop) {
      return static_cast<int>(stop.error);
    }
    return 0;
  };
  testing::MemorySortStorage noFile;
  noFile.createFails = true;
  EXPECT_EQ(failureOf(noFile), static_cast<int>(FatalError::kSortStorageCreate));
  testing::MemorySortStorage full;
  // Room for 12,288 bytes, so the work file fills up part way through the spill.
  full.capacity = 3 * 512 * 8;
  EXPECT_EQ(failureOf(full), static_cast<int>(FatalError::kSortStorageWrite));
  testing::MemorySortStorage unreadable;
  // Creating and writing still work, so the stop comes when spilled records are read back.
  unreadable.readsFail = true;
  EXPECT_EQ(failureOf(unreadable), static_cast<int>(FatalError::kSortStorageRead));
}

}  // namespace
}  // namespace keldorscan
