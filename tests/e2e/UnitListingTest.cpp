// The unit listing: its lines, their order, the amounts, the ends of the
// section and the sort's work files.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "e2e/MapRun.hpp"
#include "format/UnitTypeNames.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;
using fixtures::UnitRecord;

// What stands before the listing when the map has no player sections.
const std::vector<std::string> kEmptyPlayerBlock = {kPlayerHeading, ""};

// Puts the heading and its blank line before the listing; they stand there even when no unit is
// listed.
std::vector<std::string> withPlayerBlock(const std::vector<std::string>& listing) {
  std::vector<std::string> lines = kEmptyPlayerBlock;
  lines.insert(lines.end(), listing.begin(), listing.end());
  return lines;
}

// The owner is left at 0, so each line is player 1's and the names alone decide the order. Each x
// is the record's place in the file, which tells in the listing where a line came from.
TEST(UnitListing, NamesInFullPlaceholderAndNumbered) {
  const MapRun run = runOnMap(MapBuilder().units({
      {.x = 1, .type = 45},
      {.x = 2, .type = 81},
      {.x = 3, .type = 94},
      {.x = 4, .type = 40},
      {.x = 5, .type = 20},
      {.x = 6, .type = 104},
      {.x = 7, .type = 110},
      {.x = 8, .type = 200},
      {.x = 9, .type = 255},
      {.x = 10, .type = 103},
  }));
  // A numbered name is the type's last two digits with a leading zero blanked: 200 gives " 0", 104
  // " 4" and 255 "55". Blanks sort before digits and digits before letters, so these lines lead
  // the listing.
  expectReport(run, withPlayerBlock({
                        " 1 -  0                   -    8,   0 -      0 -  0",
                        " 1 -  4                   -    6,   0 -      0 -  0",
                        " 1 - 10                   -    7,   0 -      0 -  0",
                        " 1 - 20 ?????             -    5,   0 -      0 -  0",
                        " 1 - 55                   -    9,   0 -      0 -  0",
                        " 1 - Dragon Eye of Kilrog -    1,   0 -      0 -  0",
                        " 1 - Gnomish Flying Mach  -    4,   0 -      0 -  0",
                        " 1 - Human Start Location -    3,   0 -      0 -  0",
                        " 1 - Temple of the Damned -    2,   0 -      0 -  0",
                        " 1 - Wall                 -   10,   0 -      0 -  0",
                    }));
}

// Four groups, one for each part of the order: owners 0, 1, 8 and 9 for the player, owner 2 for
// the name, owner 3 for x and y, and owner 4 for ties.
TEST(UnitListing, SortedByPlayerNameXAndYWithTiesInFileOrder) {
  const MapRun run = runOnMap(MapBuilder().units({
      {.x = 1, .y = 1, .type = 0, .owner = 9, .value = 1},
      {.x = 1, .y = 1, .type = 0, .owner = 1, .value = 2},
      {.x = 1, .y = 1, .type = 0, .owner = 8, .value = 3},
      {.x = 1, .y = 1, .type = 0, .owner = 0, .value = 4},
      {.x = 3, .y = 3, .type = 13, .owner = 2},  // Ogre-Mage
      {.x = 3, .y = 3, .type = 67, .owner = 2},  // Ogre Mound
      {.x = 3, .y = 3, .type = 33, .owner = 2},  // Ogre Juggernaught
      {.x = 3, .y = 3, .type = 7, .owner = 2},   // Ogre
      {.x = 3, .y = 3, .type = 16, .owner = 2},  // Attack Peasant
      {.x = 3, .y = 3, .type = 20, .owner = 2},  // 20 ?????
      {.x = 10, .y = 5, .type = 2, .owner = 3},
      {.x = 9, .y = 5, .type = 2, .owner = 3},
      {.x = 9, .y = 12, .type = 2, .owner = 3},
      {.x = 9, .y = 7, .type = 2, .owner = 3},
      {.x = 4, .y = 4, .type = 1, .owner = 4, .value = 7, .extra = 9},
      {.x = 4, .y = 4, .type = 1, .owner = 4, .value = 9, .extra = 1},
      {.x = 4, .y = 4, .type = 1, .owner = 4, .value = 8, .extra = 5},
  }));
  // The order is that of the text. Numbers are right-aligned, so player 9 comes before 10 and x 9
  // before 10; a blank is below '-', so "Ogre Mound" precedes "Ogre-Mage". The three Grunts tie
  // and keep their file order 7, 9, 8: the amounts take no part.
  expectReport(run, withPlayerBlock({
                        " 1 - Footman              -    1,   1 -      4 -  0",
                        " 2 - Footman              -    1,   1 -      2 -  0",
                        " 3 - 20 ?????             -    3,   3 -      0 -  0",
                        " 3 - Attack Peasant       -    3,   3 -      0 -  0",
                        " 3 - Ogre                 -    3,   3 -      0 -  0",
                        " 3 - Ogre Juggernaught    -    3,   3 -      0 -  0",
                        " 3 - Ogre Mound           -    3,   3 -      0 -  0",
                        " 3 - Ogre-Mage            -    3,   3 -      0 -  0",
                        " 4 - Peasant              -    9,   5 -      0 -  0",
                        " 4 - Peasant              -    9,   7 -      0 -  0",
                        " 4 - Peasant              -    9,  12 -      0 -  0",
                        " 4 - Peasant              -   10,   5 -      0 -  0",
                        " 5 - Grunt                -    4,   4 -      7 -  9",
                        " 5 - Grunt                -    4,   4 -      9 -  1",
                        " 5 - Grunt                -    4,   4 -      8 -  5",
                        " 9 - Footman              -    1,   1 -      3 -  0",
                        "10 - Footman              -    1,   1 -      1 -  0",
                    }));
}

TEST(UnitListing, AmountsOfGoldMinesAndOilPatchesWhoeverOwnsThem) {
  const MapRun run = runOnMap(MapBuilder().units({
      {.x = 1, .type = 92, .owner = 15, .value = 0},
      {.x = 2, .type = 92, .owner = 255, .value = 255},
      {.x = 3, .type = 92, .owner = 0, .value = 40, .extra = 130},
      {.x = 4, .type = 93, .owner = 0, .value = 1},
      {.x = 5, .type = 93, .owner = 7, .value = 2},
      {.x = 6, .type = 91, .owner = 0, .value = 255},
      {.x = 12345, .y = 65535, .type = 94, .owner = 99, .value = 9, .extra = 255},
  }));
  // Gold and oil amounts are the value times 2500: 255 gives 637500. Numbers too wide for their
  // column keep their last digits: owner 255 is player 256, shown as 56, and x 12345 is shown as
  // 2345. The totals are 0 + 637500 + 100000 gold and 2500 + 5000 oil; the amounts 255 and 9 of
  // the other types are neither multiplied nor added.
  expectReport(run,
               withPlayerBlock({
                   " 0 - Human Start Location - 2345,5535 -      9 - 55",
                   " 1 - Fortess              -    6,   0 -    255 -  0",
                   " 1 - Gold Mine            -    3,   0 - 100000 - 30",
                   " 1 - Oil Patch            -    4,   0 -   2500 -  0",
                   " 8 - Oil Patch            -    5,   0 -   5000 -  0",
                   "16 - Gold Mine            -    1,   0 -      0 -  0",
                   "56 - Gold Mine            -    2,   0 - 637500 -  0",
               }),
               737500, 7500);
}

// A record of eight blanks, each byte 32: x and y are 0x2020 or 8224, the type is 32, the value
// and the extra are 32, and owner 32 is player 33.
const std::string kBlankRecordLine = "33 - Battleship           - 8224,8224 -     32 - 32";

TEST(UnitListing, LengthsThatAreNotAWholeNumberOfRecords) {
  // The larger x comes first in the file, so the expected lines also show that the records were
  // sorted.
  const Bytes two = fixtures::unitRecords({{.x = 2, .type = 3}, {.x = 1, .type = 3}});
  for (std::uint32_t rest = 0; rest < 8; ++rest) {
    SCOPED_TRACE(rest);
    // The rest bytes would be a record of player 1 if they were read.
    const Bytes payload = fixtures::join({two, fixtures::repeat(0, rest)});
    // A length of 16 to 23 holds two whole records, and the rest adds no line.
    expectReport(runOnMap(MapBuilder().sectionWithLength("UNIT", 16 + rest, payload)),
                 withPlayerBlock({" 1 - Peon                 -    1,   0 -      0 -  0",
                                  " 1 - Peon                 -    2,   0 -      0 -  0"}));
    // A length of 0 to 7 holds no whole record, so the listing is empty although record bytes
    // follow in the file.
    expectReport(runOnMap(MapBuilder().sectionWithLength("UNIT", rest, payload)),
                 kEmptyPlayerBlock);
  }
}

TEST(UnitListing, RecordsPastTheEndOfTheFileAreListedAsBlanks) {
  const Bytes two = fixtures::unitRecords({{.x = 2, .type = 3}, {.x = 1, .type = 3}});
  const MapRun run = runOnMap(MapBuilder().sectionWithLength("UNIT", 5 * 8, two));
  // The length promises five records and the file holds two. Each missing record is one failed
  // read, however many bytes it lacks.
  EXPECT_EQ(run.outcome.out, completedConsole(3));
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_EQ(run.report, reportLines(withPlayerBlock({
                            " 1 - Peon                 -    1,   0 -      0 -  0",
                            " 1 - Peon                 -    2,   0 -      0 -  0",
                            kBlankRecordLine,
                            kBlankRecordLine,
                            kBlankRecordLine,
                        })) +
                            summaryLines());
}

TEST(UnitListing, ARecordCutByTheEndOfTheFileKeepsTheBytesThatArrived) {
  // x 300, y 2, type 92 arrive; owner, value and extra are blanks.
  const MapRun run = runOnMap(
      MapBuilder().units({{.x = 7, .type = 3}, {.x = 300, .y = 2, .type = 92}}).cutAt(8 + 13));
  // The cut keeps the section's header of 8 bytes, the first record of 8 and 5 bytes of the
  // second. The cut record counts as one failed read.
  EXPECT_EQ(run.outcome.out, completedConsole(1));
  // The blank owner is player 33, and the blank value, 32, counts as gold: 32 * 2500 = 80000, in
  // the line and in the summary's total.
  EXPECT_EQ(run.report, reportLines(withPlayerBlock({
                            " 1 - Peon                 -    7,   0 -      0 -  0",
                            "33 - Gold Mine            -  300,   2 -  80000 - 32",
                        })) +
                            summaryLines(0, 80000));
}

TEST(UnitListing, SectionsAfterTheUnitSectionAreNeverRead) {
  const MapRun run = runOnMap(MapBuilder()
                                  .units({{.type = 58}})
                                  .units({{.type = 59}})
                                  .section("SIDE", Bytes(8, 0))
                                  .raw(fixtures::text("UNI")));
  // The second unit section would add a line of type 59, and the player section would fill the
  // player block; neither shows.
  expectReport(run, withPlayerBlock({" 1 - Farm                 -    0,   0 -      0 -  0"}));
}

// A unit line made here from the record, without the program's code.
std::string lineOf(const UnitRecord& r) {
  const bool resource = r.type == 92 || r.type == 93;
  // The name comes from unitTypeName already padded to 20 characters, since the format gives it no
  // width. Wrong names are therefore left to the tests with literal lines; this one is about the
  // order and the numbers.
  const std::string name(unitTypeName(r.type));
  // A line takes 51 characters and the closing null, given a name of 20.
  char text[64];
  // The remainders keep each number within its column, as the listing does: owner 255 gives 256 %
  // 100 = 56. The unsigned constants make each argument the unsigned int that its %u expects.
  std::snprintf(text, sizeof text, "%2u - %s - %4u,%4u - %6u - %2u", (r.owner + 1u) % 100,
                name.c_str(), r.x % 10000u, r.y % 10000u, resource ? r.value * 2500u : r.value,
                r.extra % 100u);
  return text;
}

// The text must end with `end`, as the report and the output of sort do: the last step then brings
// `at` to the size of the text and the loop ends. Blank lines are kept.
std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find(end, at);
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

TEST(UnitListing, OrderAgreesWithAStableByteSortOfColumnsOneTo38) {
  // So many random records cover combinations that the literal listings above do not.
  const std::vector<UnitRecord> records = fixtures::randomUnitRecords(30'000, 5);
  ScratchDir dir;
  std::string unsorted;
  for (const UnitRecord& r : records) unsorted += lineOf(r) + "\n";
  dir.write("lines.txt", unsorted);
  // The key of columns 1 to 38 covers the player, the name, x and y, which ends in column 37; the
  // amounts lie behind it. -s keeps lines with equal keys in file order, and LC_ALL=C compares
  // bytes, where another locale could pass over blanks and punctuation.
  const Outcome sorted =
      runIn(dir.path(), Invocation{.arguments = {"-s", "-k1.1,1.38", "lines.txt"},
                                   .environment = {{"LC_ALL", "C"}},
                                   .program = "sort"});
  ASSERT_EQ(sorted.status, 0) << sorted.err;

  const MapRun run = runOnMap(MapBuilder().units(records));
  EXPECT_EQ(run.outcome.status, 0);
  std::vector<std::string> listing = splitLines(run.report, "\r\n");
  // Two lines of player block before the listing and four of summary after it. Asserted, because
  // the iterators below step over them.
  ASSERT_EQ(listing.size(), records.size() + 2 + 4);
  listing = std::vector<std::string>(listing.begin() + 2, listing.end() - 4);
  const std::vector<std::string> expected = splitLines(sorted.out, "\n");
  ASSERT_EQ(listing.size(), expected.size());
  // Stops at the first line that differs, since one misplaced record would shift thousands after
  // it.
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(listing[i], expected[i]) << i;
}

// A build of the program whose sort turns to work files at few records: the last test has it fail
// for want of them at 2,000.
const std::string kSmallSortBinary = KELDORSCAN_SMALL_SORT_BINARY_PATH;

// The same map is sorted by both programs, so the report of the usual one is the measure for the
// one with work files.
TEST(UnitListing, WorkFilesGiveTheSameReportAndLeaveNothingBehind) {
  const MapBuilder map = MapBuilder().units(fixtures::randomUnitRecords(20'000, 6));
  const MapRun inMemory = runOnMap(map);
  ScratchDir work;
  const MapRun spilled = runOnMap(
      map, Invocation{.environment = {{"TMPDIR", work.path()}}, .program = kSmallSortBinary});
  EXPECT_EQ(spilled.outcome.out, inMemory.outcome.out);
  EXPECT_EQ(spilled.outcome.status, 0);
  // Compared as a truth value, so that a failure does not print two reports of 20,000 lines.
  EXPECT_TRUE(spilled.report == inMemory.report);
  // The directory was made for this run alone, so an entry in it could only be a work file left
  // behind.
  EXPECT_EQ(work.entries(), std::vector<std::string>{});

  // Without TMPDIR the work files go to /tmp.
  const MapRun inTmp =
      runOnMap(map, Invocation{.unsetEnvironment = {"TMPDIR"}, .program = kSmallSortBinary});
  // What is left in /tmp is not checked, as other processes write there too.
  EXPECT_EQ(inTmp.outcome.status, 0);
  EXPECT_TRUE(inTmp.report == inMemory.report);
}

TEST(UnitListing, NoPlaceForWorkFilesIsTheFatalStop) {
  // Two places where no file can be made: a directory that does not exist, and a path that is a
  // plain file.
  ScratchDir work;
  work.write("file", "not a directory");
  for (const std::string& place : {work / "missing", work / "file"}) {
    SCOPED_TRACE(place);
    const MapRun run =
        runOnMap(MapBuilder().units(fixtures::randomUnitRecords(2'000, 7)),
                 Invocation{.environment = {{"TMPDIR", place}}, .program = kSmallSortBinary});
    // The console ends after the names: no failed read of the next tag and no completion prompt,
    // as the run stops in the unit section.
    EXPECT_EQ(run.outcome.out, bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
                                   "OUTPUT FILE: " + field("out.txt") + "\n \n");
    EXPECT_EQ(run.outcome.err, "\nRun time error number: 010 \n");
    EXPECT_EQ(run.outcome.status, 32);
    // Each unit line holds " - ", so its absence shows that no part of the listing was written
    // before the stop.
    EXPECT_EQ(run.report.find(" - "), std::string::npos);
  }
}

}  // namespace
}  // namespace keldorscan::e2e
