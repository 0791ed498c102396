// The player block that stands before the unit listing.
#include <gtest/gtest.h>

#include "e2e/MapRun.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;

// The eight controller codes, then the eight codes that are read and not used.
Bytes owners(const Bytes& controllers) {
  Bytes payload = controllers;
  // Zeros fill every entry not given, and 0 is a controller no case expects to see listed. So
  // owners({5}) is 5 followed by fifteen zeros, and only player 1 gets a line. A list longer than
  // 16 would be cut here.
  payload.resize(16, 0);
  return payload;
}

// One word per player, in player order. The element type limits a value to 0 through 65535: a
// constant such as 65536 in the braces does not compile.
Bytes amounts(std::initializer_list<std::uint16_t> values) {
  Bytes payload;
  for (const std::uint16_t value : values) {
    const Bytes word = fixtures::le16(value);
    payload.insert(payload.end(), word.begin(), word.end());
  }
  return payload;
}

// One map and the player lines its report must hold. The name also becomes part of the test's
// name, so it must be unique in the list and use only letters, digits and underscores.
struct PlayerCase {
  const char* name;
  MapBuilder sections;  // before an empty "UNIT" section
  // Whole report lines, column padding included, without the heading and the closing blank line,
  // which the test adds. A player left out keeps its number: the line after a skipped player 1
  // starts with 2.
  std::vector<std::string> block;
};

// GoogleTest finds this through the namespace of PlayerCase when it prints a parameter. Without
// it, the struct would be shown as a dump of its bytes.
void PrintTo(const PlayerCase& c, std::ostream* out) {
  *out << c.name;
}

class PlayerBlock : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(PlayerBlock, ListsThePlayersWithAComputerPersonOrRescueController) {
  // A copy, because the parameter is const and the next call changes the builder.
  MapBuilder map = GetParam().sections;
  // The unit section has to come last: the block is written when it is reached, and player
  // sections behind it no longer count.
  map.units({});
  std::vector<std::string> lines = {kPlayerHeading};
  lines.insert(lines.end(), GetParam().block.begin(), GetParam().block.end());
  // The blank line closes the block even when no player is listed, so a case with an empty block
  // expects the heading and this line alone.
  lines.push_back("");
  expectReport(runOnMap(map), lines);
}

// 0 is shown as HUMAN and 1 as ORC.
const Bytes kSides = {0, 1, 0, 1, 0, 1, 0, 1};
// 0, 1, 25 and 26 have names in the report. 2, 24 and 27 lie right beside them and must give "?",
// which catches a range test in place of exact codes.
const Bytes kAis = {0, 1, 25, 26, 2, 24, 27, 0};
// Zero, the largest word and every width from one to five digits, to check that the column stays
// right-aligned.
const Bytes kGold = amounts({65535, 0, 1, 10, 100, 1000, 10000, 9});

// Entries of a section that is not given read as blanks: a byte is 32, which has no name and shows
// as "?", and a word is 32 * 256 + 32 = 8224. Controllers 4 to 7 are listed, as COMPUTER, HUMAN,
// RESCUE P and RESCUE A; 3 is not. Of a code above 99 only the last two digits count: controller
// 207 is taken as 7, side 101 as 1. These tests run under the name Sections/PlayerBlock, apart
// from the plain PlayerBlock tests below.
INSTANTIATE_TEST_SUITE_P(
    Sections, PlayerBlock,
    ::testing::Values(
        PlayerCase{"AllSections",
                   MapBuilder()
                       .section("SIDE", kSides)
                       .section("OWNR", owners({4, 5, 6, 7, 4, 5, 6, 7}))
                       .section("AIPL", kAis)
                       .section("SGLD", kGold)
                       .section("SLBR", amounts({1, 2, 3, 4, 5, 6, 7, 8}))
                       .section("SOIL", amounts({8, 7, 6, 5, 4, 3, 2, 1})),
                   {
                       "   1    HUMAN   65535       1       8  COMPUTER   LAND ATTACK",
                       "   2    ORC         0       2       7  HUMAN      PASSIVE",
                       "   3    HUMAN       1       3       6  RESCUE P   SEA ATTACK",
                       "   4    ORC        10       4       5  RESCUE A   AIR ATTACK",
                       "   5    HUMAN     100       5       4  COMPUTER   ?",
                       "   6    ORC      1000       6       3  HUMAN      ?",
                       "   7    HUMAN   10000       7       2  RESCUE P   ?",
                       "   8    ORC         9       8       1  RESCUE A   LAND ATTACK",
                   }},
        // Every controller reads 32.
        PlayerCase{
            "NoOwnerSection", MapBuilder().section("SIDE", kSides).section("SGLD", kGold), {}},
        PlayerCase{
            "NoAmountSections",
            MapBuilder().section("SIDE", kSides).section("OWNR", owners({5})).section("AIPL", kAis),
            {"   1    HUMAN    8224    8224    8224  HUMAN      LAND ATTACK"}},
        PlayerCase{"NoSideSection",
                   MapBuilder().section("OWNR", owners({3, 4})).section("AIPL", kAis),
                   {"   2    ?        8224    8224    8224  COMPUTER   PASSIVE"}},
        PlayerCase{"CodesAbove99",
                   MapBuilder()
                       .section("SIDE", {101, 100, 102, 0, 0, 0, 0, 0})
                       .section("OWNR", owners({104, 105, 207}))
                       .section("AIPL", {125, 126, 101, 0, 0, 0, 0, 0}),
                   {
                       "   1    ORC      8224    8224    8224  COMPUTER   SEA ATTACK",
                       "   2    HUMAN    8224    8224    8224  HUMAN      AIR ATTACK",
                       "   3    ?        8224    8224    8224  RESCUE A   PASSIVE",
                   }},
        PlayerCase{"TwoOwnerSectionsTheLaterCounts",
                   MapBuilder()
                       .section("OWNR", owners({5, 3, 3}))
                       .section("SIDE", kSides)
                       .section("OWNR", owners({3, 3, 4})),
                   {"   3    HUMAN    8224    8224    8224  COMPUTER   ?"}},
        // Every player section given twice: the later one's values count.
        PlayerCase{"EverySectionTwiceTheLaterCounts",
                   MapBuilder()
                       .section("SIDE", Bytes(8, 1))
                       .section("OWNR", owners({5, 5, 3}))
                       .section("AIPL", Bytes(8, 1))
                       .section("SGLD", amounts({7, 7, 7, 7, 7, 7, 7, 7}))
                       .section("SLBR", amounts({7, 7, 7, 7, 7, 7, 7, 7}))
                       .section("SOIL", amounts({7, 7, 7, 7, 7, 7, 7, 7}))
                       .section("SIDE", kSides)
                       .section("OWNR", owners({4, 3, 6}))
                       .section("AIPL", kAis)
                       .section("SGLD", kGold)
                       .section("SLBR", amounts({1, 2, 3, 4, 5, 6, 7, 8}))
                       .section("SOIL", amounts({8, 7, 6, 5, 4, 3, 2, 1})),
                   {
                       "   1    HUMAN   65535       1       8  COMPUTER   LAND ATTACK",
                       "   3    HUMAN       1       3       6  RESCUE P   SEA ATTACK",
                   }},
        PlayerCase{"PlayersSkipped",
                   MapBuilder().section("OWNR", owners({5, 4, 3, 3, 6, 3, 3, 3})),
                   {
                       "   1    ?        8224    8224    8224  HUMAN      ?",
                       "   2    ?        8224    8224    8224  COMPUTER   ?",
                       "   5    ?        8224    8224    8224  RESCUE P   ?",
                   }},
        // The length field is not used: entries are read where they stand,
        // and the rest of the section is passed over.
        PlayerCase{"LengthFieldNotUsed",
                   MapBuilder()
                       .sectionWithLength("OWNR", 2, owners({6}))
                       .sectionWithLength("SGLD", 100, amounts({42, 0, 0, 0, 0, 0, 0, 0})),
                   {"   1    ?          42    8224    8224  RESCUE P   ?"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerBlock, NotWrittenWithoutAUnitSection) {
  // Both players have controllers that would be listed, so the missing unit section is the only
  // reason for the block to be absent.
  const MapRun run = runOnMap(MapBuilder().section("OWNR", owners({5, 4})).section("SIDE", kSides));
  EXPECT_EQ(run.outcome.out, completedConsole(1));
  EXPECT_EQ(run.report, summaryLines());
}

TEST(PlayerBlock, PlayerSectionsAfterTheUnitSectionAreNotRead) {
  // Each later section would show if it were read: the second OWNR would turn player 1 into
  // COMPUTER and add player 2, and SIDE would replace the "?" with HUMAN.
  const MapRun run = runOnMap(MapBuilder()
                                  .section("OWNR", owners({5}))
                                  .units({})
                                  .section("OWNR", owners({4, 4}))
                                  .section("SIDE", kSides));
  expectReport(run, {kPlayerHeading, "   1    ?        8224    8224    8224  HUMAN      ?", ""});
}

}  // namespace
}  // namespace keldorscan::e2e
