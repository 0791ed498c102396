// keldormap diff run as a user runs it, on pairs of maps made by the fixture
// builder: each pair's report written by hand, as text and as JSON Lines
// (read back by Python's json and checked against the schema), and the
// statuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/E2eHarness.hpp"
#include "keldormap/KeldormapRun.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::text;
using fixtures::UnitRecord;

// Ties the JSON runs to the schema of diff. The text given back is what the cases' json is
// compared with, so the expected lines must be written in the form checkedJsonLines returns.
std::string checkedJson(const std::string& output) {
  return checkedJsonLines(output, KELDORMAP_DIFF_SCHEMA);
}

// A sound map of two players, and what a case changes of it.
struct TestMap {
  // The cases copy these defaults and change a few of them, so a new default here alters the
  // expected reports below, which spell out values such as version 17 and the size 2 x 3.
  std::uint16_t version = 17;
  std::string description = "Two players";
  std::uint16_t tileset = 0;
  std::uint16_t rows = 2;
  std::uint16_t columns = 3;
  // One tile for each place of the 2 x 3 map. A case that changes rows or columns has to replace
  // this list as well, since nothing here resizes it. The parentheses matter: braces would make a
  // list of the two numbers 6 and 80.
  std::vector<std::uint16_t> tiles = std::vector<std::uint16_t>(6, 80);
  // Entries count from 0 and reports count players from 1, so entry 1 is the race of player 2.
  Bytes races = {0, 1, 0, 0, 0, 0, 0, 0};
  // Sixteen entries, of which the first eight belong to the players that races describes.
  Bytes controllers = {5, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  // The second unit stands on the last row and is the last record. The case of the removed row
  // needs the first to leave it outside the map, and the damaged case needs the second to cut
  // through it.
  std::vector<UnitRecord> units = {
      {.x = 0, .y = 0, .type = 94, .owner = 0},
      {.x = 2, .y = 1, .type = 95, .owner = 1},
  };
  // Sections of unknown tags, after the units.
  std::vector<std::pair<std::string, Bytes>> unknowns;
  // Bytes cut off the end of the file, when it is damaged so.
  std::size_t cut = 0;

  // The map without its unknown sections and without the cut. The units must stay the last section
  // here: unitsAt counts back from the end of this map, and unknownsAt takes its size as the start
  // of what follows.
  MapBuilder header() const {
    Bytes gold;
    // Builds eight 16-bit amounts, 2000 for the first two players and 0 for the other six. The
    // same 16 bytes then serve three sections.
    for (int player = 0; player < 8; ++player) gold = join({gold, le16(player < 2 ? 2000 : 0)});
    return MapBuilder()
        .section("TYPE", text("KELDOR MAP"))
        .section("VER ", le16(version))
        .section("DESC", text(description))
        .section("OWNR", controllers)
        .section("ERA ", le16(tileset))
        .dimensions(rows, columns)
        .section("SIDE", races)
        .section("SGLD", gold)
        .section("SLBR", gold)
        .section("SOIL", gold)
        .section("AIPL", Bytes(8, 0))
        .tiles(tiles)
        .units(units);
  }
  MapBuilder build() const {
    MapBuilder map = header();
    for (const auto& [tag, payload] : unknowns) map.section(tag, payload);
    // The cut comes last, so it falls on whatever ends the file: the unit section when there are
    // no unknown sections, otherwise the last of those.
    if (cut > 0) map.cutAt(map.size() - cut);
    return map;
  }
};

// Bytes that stand before the payload of a section. A section of 3 bytes thus takes 11 in the
// file, and an empty one takes 8.
constexpr std::size_t kSectionHeader = 8;

// before is written as old.pud and after as new.pud. An empty text means that the maps are the
// same and that status 0 is expected. As err speaks of the new map only, the old map of a case has
// to be a sound one.
struct DiffCase {
  std::string name;
  TestMap before;
  TestMap after;
  std::string text;
  std::string json;
  // The line that tells the new map damaged, after "keldormap: new.pud: ".
  std::string err = {};
};

// The offset of the unit section of `map`.
std::string unitsAt(const TestMap& map) {
  // Gives the start of the section's header, not of its first record. With two units of 8 bytes
  // each, that is 8 + 16 = 24 bytes before the end of header(). A cut does not disturb it, as
  // header() leaves the cut out.
  return std::to_string(map.header().size() - kSectionHeader - 8 * map.units.size());
}

// The offset at which the unknown sections of `map` start.
std::string unknownsAt(const TestMap& map, std::size_t extra = 0) {
  // extra is the room taken by the unknown sections before the one wanted, their headers included.
  return std::to_string(map.header().size() + extra);
}

// Later cases build on earlier ones: shuffled starts from oldUnits, and longer from oldSections
// and its offset in before. Changing one of those maps changes the later case too. Text and JSON
// list the same differences in the same order.
std::vector<DiffCase> diffCases() {
  std::vector<DiffCase> cases;
  const TestMap base;
  cases.push_back({"the same map", base, base, "", ""});

  // Plain values appear in JSON as they are, while a coded one such as the tileset becomes an
  // object of its code and its name.
  TestMap header = base;
  header.version = 18;
  header.description = "Two players, winter";
  header.tileset = 1;
  cases.push_back(
      {"header fields", base, header,
       "version: 17 -> 18\n"
       "description: \"Two players\" -> \"Two players, winter\"\n"
       "tileset: forest (0) -> winter (1)\n",
       R"({"type":"header","field":"version","old":17,"new":18})"
       "\n"
       R"({"type":"header","field":"description","old":"Two players","new":"Two players, winter"})"
       "\n"
       R"({"type":"header","field":"tileset","old":{"code":0,"name":"forest"},"new":{"code":1,"name":"winter"}})"
       "\n"});

  TestMap players = base;
  // Player 2 changes both race and controller, which makes two lines. Player 3 goes from
  // controller 3, which has no name: the text shows the bare number and the JSON a null name.
  players.races[1] = 0;
  players.controllers[1] = 7;
  players.controllers[2] = 5;
  // An entry after the players' is no player's.
  players.controllers[9] = 4;
  // The change of entry 9 gets no line, not even the one about other bytes that the reordered
  // units get below.
  cases.push_back(
      {"player settings", base, players,
       "player 2 race: orc (1) -> human (0)\n"
       "player 2 controller: computer (4) -> rescue-active (7)\n"
       "player 3 controller: 3 -> person (5)\n",
       R"({"type":"player","player":2,"field":"race","old":{"code":1,"name":"orc"},"new":{"code":0,"name":"human"}})"
       "\n"
       R"({"type":"player","player":2,"field":"controller","old":{"code":4,"name":"computer"},"new":{"code":7,"name":"rescue-active"}})"
       "\n"
       R"({"type":"player","player":3,"field":"controller","old":{"code":3,"name":null},"new":{"code":5,"name":"person"}})"
       "\n"});

  // Two footmen of player 1, of which the new map keeps one elsewhere: the
  // first of the old map's is the one that moved, the second is removed.
  TestMap oldUnits = base;
  // Owners count from 0, so 15 is reported as player 16. The mine's amount is its value times
  // 2500: 40 gives 100000, and 20 in the new map gives 50000.
  oldUnits.units = {
      {.x = 0, .y = 0, .type = 94, .owner = 0},
      {.x = 2, .y = 1, .type = 95, .owner = 1},
      {.x = 1, .y = 1, .type = 92, .owner = 15, .value = 40},
      {.x = 1, .y = 0, .type = 0, .owner = 0},
      {.x = 2, .y = 0, .type = 0, .owner = 0},
  };
  TestMap newUnits = base;
  // The peasant stands at 2,1, where the start location stood, and two units share 0,1. Units are
  // therefore paired by player and type and not by place: the peasant is added, and the start
  // location is moved.
  newUnits.units = {
      {.x = 0, .y = 0, .type = 94, .owner = 0},
      {.x = 2, .y = 1, .type = 2, .owner = 0, .extra = 3},
      {.x = 1, .y = 1, .type = 92, .owner = 15, .value = 20},
      {.x = 0, .y = 1, .type = 0, .owner = 0},
      {.x = 0, .y = 1, .type = 95, .owner = 1},
  };
  // The lines go by kind: moved, changed, removed, added. The mine comes before both footmen in
  // the old list, yet its line follows the moves.
  cases.push_back(
      {"units moved, changed, removed and added", oldUnits, newUnits,
       "unit moved: player 2 Orc Start Location (95) from 2,1 to 0,1\n"
       "unit moved: player 1 Footman (0) from 1,0 to 0,1\n"
       "unit changed: player 16 Gold Mine (92) at 1,1, amount 100000 -> 50000\n"
       "unit removed: player 1 Footman (0) at 2,0\n"
       "unit added: player 1 Peasant (2) at 2,1, extra 3\n",
       R"({"type":"unit","change":"moved","old":{"x":2,"y":1,"type":{"code":95,"name":"Orc Start Location"},"player":2,"value":0,"extra":0},"new":{"x":0,"y":1,"type":{"code":95,"name":"Orc Start Location"},"player":2,"value":0,"extra":0}})"
       "\n"
       R"({"type":"unit","change":"moved","old":{"x":1,"y":0,"type":{"code":0,"name":"Footman"},"player":1,"value":0,"extra":0},"new":{"x":0,"y":1,"type":{"code":0,"name":"Footman"},"player":1,"value":0,"extra":0}})"
       "\n"
       R"({"type":"unit","change":"changed","old":{"x":1,"y":1,"type":{"code":92,"name":"Gold Mine"},"player":16,"value":40,"extra":0,"amount":100000},"new":{"x":1,"y":1,"type":{"code":92,"name":"Gold Mine"},"player":16,"value":20,"extra":0,"amount":50000}})"
       "\n"
       R"({"type":"unit","change":"removed","old":{"x":2,"y":0,"type":{"code":0,"name":"Footman"},"player":1,"value":0,"extra":0}})"
       "\n"
       R"({"type":"unit","change":"added","new":{"x":2,"y":1,"type":{"code":2,"name":"Peasant"},"player":1,"value":0,"extra":3}})"
       "\n"});

  // A unit of the same player and type in another place of the list is the
  // same unit, not a move.
  TestMap shuffled = oldUnits;
  // Swaps the two start locations, which leaves every unit with its place, type and player. Only
  // the order of the records differs, so the maps are still not the same and the status is 1.
  std::swap(shuffled.units[0], shuffled.units[4]);
  // The numbers are the sizes of the two files, not a count of differing bytes. They are equal
  // here because a swap adds nothing.
  cases.push_back({"units in another order", oldUnits, shuffled,
                   "other bytes differ: " + std::to_string(oldUnits.build().size()) + " bytes -> " +
                       std::to_string(oldUnits.build().size()) + " bytes\n",
                   R"({"type":"bytes","old":)" + std::to_string(oldUnits.build().size()) +
                       R"(,"new":)" + std::to_string(oldUnits.build().size()) + "}\n"});

  TestMap tiles = base;
  // With three columns, tile 1 is row 0, column 1, and tile 5 is row 1, column 2. The report gives
  // the smallest span of rows and columns that holds both.
  tiles.tiles[1] = 112;
  tiles.tiles[5] = 16;
  cases.push_back(
      {"tiles changed", base, tiles, "tiles: 2 changed, rows 0 to 1, columns 1 to 2\n",
       R"({"type":"tiles","changed":2,"rows":{"first":0,"last":1},"columns":{"first":1,"last":2}})"
       "\n"});

  // A column more: the same tiles stand in the first three columns, and
  // the new ones in the fourth, of both rows.
  TestMap wider = base;
  // A tile that only one of the maps has counts as changed, here one in each of the two rows.
  wider.columns = 4;
  wider.tiles = std::vector<std::uint16_t>(8, 80);
  cases.push_back(
      {"a column added", base, wider,
       "size: 2 x 3 -> 2 x 4\n"
       "tiles: 2 changed, rows 0 to 1, columns 3 to 3\n",
       R"({"type":"header","field":"size","old":{"rows":2,"columns":3},"new":{"rows":2,"columns":4}})"
       "\n"
       R"({"type":"tiles","changed":2,"rows":{"first":0,"last":1},"columns":{"first":3,"last":3}})"
       "\n"});

  // A row fewer, and a unit left outside the map: the verdict changes.
  TestMap shorter = base;
  // The unit at 2,1 is now outside the single row, but both maps hold the same record, so no unit
  // line is expected. What tells of it is the complete field and the error line.
  shorter.rows = 1;
  shorter.tiles = std::vector<std::uint16_t>(3, 80);
  cases.push_back(
      {"a row removed", base, shorter,
       "complete: true -> false\n"
       "size: 2 x 3 -> 1 x 3\n"
       "tiles: 3 changed, rows 1 to 1, columns 0 to 2\n",
       R"({"type":"header","field":"complete","old":true,"new":false})"
       "\n"
       R"({"type":"header","field":"size","old":{"rows":2,"columns":3},"new":{"rows":1,"columns":3}})"
       "\n"
       R"({"type":"tiles","changed":3,"rows":{"first":1,"last":1},"columns":{"first":0,"last":2}})"
       "\n",
       "1 problem, at byte " + unitsAt(shorter) +
           ": 1 unit stands outside the map of 1 x 3 tiles, the first at x 2, y 1"});

  // Matched by tag and by their order among the sections of their tag.
  TestMap oldSections = base;
  // The first ABCD is paired with the first of the new map and differs in its last byte. The
  // second pair is equal and gets no line, although the removal of ZZZZ moved it. The third ABCD
  // of the new map has no partner and is added.
  oldSections.unknowns = {{"ABCD", {1, 2, 3}}, {"ZZZZ", {9}}, {"ABCD", {4}}};
  TestMap newSections = base;
  newSections.unknowns = {{"ABCD", {1, 2, 4}}, {"ABCD", {4}}, {"QQQQ", {}}, {"ABCD", {5, 6}}};
  // Serves for both maps, since their headers are equal and their first unknown section starts at
  // the same byte.
  const std::string before = unknownsAt(oldSections);
  cases.push_back({"sections of unknown tags", oldSections, newSections,
                   "section changed: \"ABCD\", 3 bytes -> 3 bytes\n"
                   "section removed: \"ZZZZ\", 1 byte\n"
                   "section added: \"QQQQ\", 0 bytes\n"
                   "section added: \"ABCD\", 2 bytes\n",
                   R"({"type":"section","change":"changed","old":{"tag":"ABCD","offset":)" +
                       before + R"(,"length":3,"known":false},"new":{"tag":"ABCD","offset":)" +
                       before +
                       R"(,"length":3,"known":false}})"
                       "\n"
                       R"({"type":"section","change":"removed","old":{"tag":"ZZZZ","offset":)" +
                       unknownsAt(oldSections, 11) +
                       R"(,"length":1,"known":false}})"
                       "\n"
                       R"({"type":"section","change":"added","new":{"tag":"QQQQ","offset":)" +
                       unknownsAt(newSections, 11 + 9) +
                       R"(,"length":0,"known":false}})"
                       "\n"
                       R"({"type":"section","change":"added","new":{"tag":"ABCD","offset":)" +
                       unknownsAt(newSections, 11 + 9 + 8) +
                       R"(,"length":2,"known":false}})"
                       "\n"});

  // The last unit record cut through: the map is damaged, and the unit is
  // no longer there.
  TestMap damaged = base;
  // Of the 16 bytes declared, 13 are left: one whole record and 5 bytes of the second, which is
  // then not read as a unit.
  damaged.cut = 3;
  cases.push_back(
      {"a damaged map", base, damaged,
       "complete: true -> false\n"
       "unit removed: player 2 Orc Start Location (95) at 2,1\n",
       R"({"type":"header","field":"complete","old":true,"new":false})"
       "\n"
       R"({"type":"unit","change":"removed","old":{"x":2,"y":1,"type":{"code":95,"name":"Orc Start Location"},"player":2,"value":0,"extra":0}})"
       "\n",
       "1 problem, at byte " + unitsAt(damaged) +
           ": the section declares 16 bytes but holds 13 before the end of the file"});

  TestMap longer = oldSections;
  // Only the length grows, from 3 to 4 bytes. The sections behind it shift by one byte, and their
  // new offsets alone are not reported as changes.
  longer.unknowns[0].second.push_back(0);
  cases.push_back(
      {"a section longer", oldSections, longer, "section changed: \"ABCD\", 3 bytes -> 4 bytes\n",
       R"({"type":"section","change":"changed","old":{"tag":"ABCD","offset":)" + before +
           R"(,"length":3,"known":false},"new":{"tag":"ABCD","offset":)" + before +
           R"(,"length":4,"known":false}})"
           "\n"});
  return cases;
}

// Runs each pair three times, as text, as JSON and with --quiet, in a directory of its own, so
// that no case sees the files of another.
TEST(KeldormapDiff, TellsWhatDiffersBetweenTwoMapsInTextAndJson) {
  for (const DiffCase& c : diffCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("old.pud", c.before.build());
    dir.write("new.pud", c.after.build());
    const int status = c.text.empty() ? 0 : 1;
    const Outcome text = keldormap(dir, {"diff", "old.pud", "new.pud"});
    EXPECT_EQ(text.status, status) << text.err;
    // Adds the program's name, the file's name and the line end that the cases leave out. The same
    // line is expected in the text and the JSON run.
    const std::string told = c.err.empty() ? "" : "keldormap: new.pud: " + c.err + "\n";
    EXPECT_EQ(text.err, told);
    EXPECT_EQ(text.out, c.text);
    const Outcome json = keldormap(dir, {"diff", "--json", "old.pud", "new.pud"});
    EXPECT_EQ(json.status, status) << json.err;
    EXPECT_EQ(json.err, told);
    EXPECT_EQ(checkedJson(json.out), c.json);
    // --quiet leaves the line out, and nothing else.
    const Outcome quiet = keldormap(dir, {"diff", "--quiet", "old.pud", "new.pud"});
    EXPECT_EQ(quiet.status, status);
    // Joined, both streams must come to the report alone, so any line about a damaged map would
    // show up here as a difference.
    EXPECT_EQ(quiet.out + quiet.err, c.text);
  }
}

TEST(KeldormapDiff, StatusesAreThoseOfDiffAndCmp) {
  ScratchDir dir;
  TestMap other;
  other.version = 2;
  dir.write("old.pud", TestMap().build());
  dir.write("new.pud", other.build());
  // The same bytes, of another time: the same map.
  dir.write("copy.pud", TestMap().build());
  // Shows that the maps are compared by what they hold and not by their file times.
  dir.backdate("copy.pud");
  const std::string differs = "version: 17 -> 2\n";
  // Begins with a line end because it is appended to messages that have none. Only usage errors
  // carry it: a missing map also ends with status 2, but without this hint.
  const std::string help = "\nTry 'keldormap diff --help' for more information.\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"diff", "old.pud", "new.pud"}, 1, differs, ""},
      {{"diff", "old.pud", "copy.pud"}, 0, "", ""},
      // Standard input is new.pud.
      {{"diff", "old.pud", "-"}, 1, differs, ""},
      {{"diff", "-", "old.pud"}, 1, "version: 2 -> 17\n", ""},
      {{"diff", "old.pud"},
       2,
       "",
       "keldormap diff: diff compares two maps: give OLD and NEW, or - for standard input as one "
       "of them" +
           help},
      {{"diff", "-", "-"},
       2,
       "",
       "keldormap diff: standard input (-) can be read only once" + help},
      {{"diff", "old.pud", "missing.pud"},
       2,
       "",
       "keldormap: missing.pud: No such file or directory\n"},
      {{"diff", "-o", "new.pud", "old.pud", "new.pud"},
       2,
       "",
       "keldormap diff: new.pud is also the output new.pud: diff would write into a file it reads; "
       "give -o another FILE" +
           help},
      {{"diff", "--colour", "old.pud", "new.pud"},
       2,
       "",
       "keldormap diff: unknown option '--colour'" + help},
  };
  // All runs share one directory, and the run refused for -o new.pud must leave that map whole,
  // since later runs read it again.
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& word : c.arguments) words += word + " ";
    SCOPED_TRACE(words);
    // Every run gets the bytes of new.pud on standard input, whether it reads them or not. With -
    // as the old map, the versions therefore appear the other way round, 2 -> 17.
    const Outcome outcome = keldormap(dir, c.arguments, dir.read("new.pud"));
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
  // -o writes the report to the file.
  const Outcome written = keldormap(dir, {"diff", "-o", "report.txt", "old.pud", "new.pud"});
  // Writing to a file does not change the status: it still says that the maps differ, and standard
  // output stays empty.
  EXPECT_EQ(written.status, 1) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(dir.read("report.txt"), differs);
}

}  // namespace
}  // namespace keldorscan::e2e
