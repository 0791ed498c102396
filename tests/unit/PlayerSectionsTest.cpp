/*
 * Checks how player sections of a map file are turned into a player table, and how single codes
 * become texts. PlayerSectionRun holds a file in memory, starts a reader and calls the handler for
 * one field; the tests then look at the returned table, the reader's position and, in one case,
 * the console. Fields the handler was not asked for, and entries of a section without any bytes,
 * show as blanks: 32 for a byte, 8224 (0x2020) for a word.
 */
#include <gtest/gtest.h>

#include "classic/PlayerReport.hpp"
#include "classic/PlayerSections.hpp"
#include "classic/SectionContext.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;

// Known codes are tried together with the values just outside them. 32, the blank of an unread
// entry, gives "?" as a race and is not a listed controller.
TEST(PlayerCodeTexts, KnownCodesAndTheRest) {
  EXPECT_EQ(raceText(0), "HUMAN");
  EXPECT_EQ(raceText(1), "ORC");
  EXPECT_EQ(raceText(2), "?");
  EXPECT_EQ(raceText(32), "?");
  EXPECT_EQ(controllerText(3), "?");
  EXPECT_EQ(controllerText(4), "COMPUTER");
  EXPECT_EQ(controllerText(5), "HUMAN");
  EXPECT_EQ(controllerText(6), "RESCUE P");
  EXPECT_EQ(controllerText(7), "RESCUE A");
  EXPECT_EQ(controllerText(8), "?");
  EXPECT_EQ(aiText(0), "LAND ATTACK");
  EXPECT_EQ(aiText(1), "PASSIVE");
  EXPECT_EQ(aiText(2), "?");
  EXPECT_EQ(aiText(24), "?");
  EXPECT_EQ(aiText(25), "SEA ATTACK");
  EXPECT_EQ(aiText(26), "AIR ATTACK");
  EXPECT_EQ(aiText(27), "?");
  EXPECT_FALSE(isListedController(3));
  EXPECT_TRUE(isListedController(4));
  EXPECT_TRUE(isListedController(7));
  EXPECT_FALSE(isListedController(8));
  EXPECT_FALSE(isListedController(32));
}

// Runs one player section handler on a map file that holds `map`.
struct PlayerSectionRun {
  explicit PlayerSectionRun(const MapBuilder& map) : file(map.bytes()) {}

  PlayerTable run(PlayerField field) {
    testing::MemoryPlatform platform;
    std::string reportBytes;
    ReportWriter report(std::make_unique<testing::MemoryReport>(reportBytes));
    const UnitSortSettings sort{platform.sortStorage()};
    SectionPass pass(file, "map", console, report, sort);
    pass.reader.start();
    handlePlayerSection(pass.context, field);
    // The pass and its reader end with this call, so the position is kept in a member for the
    // tests.
    position = pass.reader.position();
    EXPECT_EQ(reportBytes, "");
    return pass.players;
  }

  testing::MemoryMapFile file;
  testing::MemoryConsole console;
  std::uint64_t position = 0;
};

TEST(PlayerSection, CodesAreKeptModulo100AndOwnerReadsSixteenEntries) {
  PlayerSectionRun owners(
      MapBuilder().section("OWNR", {104, 5, 6, 7, 99, 100, 255, 3, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2}));
  const PlayerTable players = owners.run(PlayerField::kController);
  // 104 gives 4, 100 gives 0 and 255 gives 55. The nines from the ninth entry on must not show up
  // in these eight players.
  const std::uint8_t expected[8] = {4, 5, 6, 7, 99, 0, 55, 3};
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(players[n].controller, expected[n]) << n;
    EXPECT_EQ(players[n].race, 32);
    EXPECT_EQ(players[n].gold, 8224);
  }
  // 8 bytes ahead of the entries and 16 entries; the last two bytes of the section, 1 and 2, stay
  // unread.
  EXPECT_EQ(owners.position, 24u);
  EXPECT_EQ(owners.console.output, "");
}

TEST(PlayerSection, AmountsAreLittleEndianWords) {
  PlayerSectionRun gold(MapBuilder().section(
      "SGLD", fixtures::join({fixtures::le16(65535), fixtures::le16(0), fixtures::le16(258),
                              fixtures::le16(1), fixtures::le16(2), fixtures::le16(3),
                              fixtures::le16(4), fixtures::le16(5)})));
  const PlayerTable players = gold.run(PlayerField::kGold);
  EXPECT_EQ(players[0].gold, 65535);
  EXPECT_EQ(players[1].gold, 0);
  // Stored as the bytes 2 and 1; the other byte order would give 513. The 65535 above shows that
  // amounts are not reduced modulo 100 as codes are.
  EXPECT_EQ(players[2].gold, 258);
  EXPECT_EQ(players[7].gold, 5);
  EXPECT_EQ(players[0].lumber, 8224);
  EXPECT_EQ(gold.position, 24u);
}

TEST(PlayerSection, FailedEntriesTakeWhatTheBufferStillHolds) {
  // The file ends after three one-byte entries: the five entries after them
  // repeat the third.
  PlayerSectionRun races(MapBuilder().sectionWithLength("SIDE", 8, {1, 0, 1}));
  const PlayerTable sides = races.run(PlayerField::kRace);
  const std::uint8_t expected[8] = {1, 0, 1, 1, 1, 1, 1, 1};
  for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(sides[n].race, expected[n]) << n;
  // The position moves on by all 8 entries asked for, although only 3 of them are there.
  EXPECT_EQ(races.position, 16u);

  // One byte of the third word arrives: it is followed by the high byte of
  // the second; the words after it repeat that.
  PlayerSectionRun oil(MapBuilder().sectionWithLength("SOIL", 16, {0x11, 0x22, 0x33, 0x44, 0x55}));
  const PlayerTable oils = oil.run(PlayerField::kOil);
  EXPECT_EQ(oils[0].oil, 0x2211);
  EXPECT_EQ(oils[1].oil, 0x4433);
  EXPECT_EQ(oils[2].oil, 0x4455);
  EXPECT_EQ(oils[7].oil, 0x4455);

  // Nothing of the section arrives: every entry is blanks.
  PlayerSectionRun none(MapBuilder().raw(fixtures::text("AIPL")));
  const PlayerTable ais = none.run(PlayerField::kAi);
  for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(ais[n].ai, 32);
  // Again 8 bytes and 8 entries, although the file ends after the section's name.
  EXPECT_EQ(none.position, 16u);
}

}  // namespace
}  // namespace keldorscan
