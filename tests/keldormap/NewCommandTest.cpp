// keldormap new run as a user runs it: its document built into a map that
// info (its JSON read back by Python's json and checked against the schema)
// calls complete and keldorscan reports, for several sizes, tilesets and
// players; and its usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"
#include "keldormap/KeldormapRun.hpp"

namespace keldorscan::e2e {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A start location's unit as info gives it.
std::string startLocation(int x, int y, int player, bool orc) {
  // Built without spaces and in info's own key order, because the callers look for it as plain
  // text. Code 94 goes with a human player and 95 with an orc one, and the two trailing zeros are
  // expected of each start location.
  return R"({"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"type":{"code":)" +
         (orc ? R"(95,"name":"Orc Start Location"})" : R"(94,"name":"Human Start Location"})") +
         R"(,"player":)" + std::to_string(player) + R"(,"value":0,"extra":0})";
}

// One run of new with what must come of it. The info parts are looked for separately, so their
// order here is free, while the report's header and row are each matched as one piece.
struct NewCase {
  // The words after "new"; an empty list asks for the defaults.
  std::vector<std::string> options;
  // Parts of info's object, and the report's header and first terrain row.
  std::vector<std::string> info;
  std::string reportHeader;
  // Matched with a line end on both sides, so it is the entire line: "000-" alone means nothing
  // may follow the dash.
  std::string firstRow;
};

TEST(KeldormapNew, MakesASoundMapOfTheSizeTilesetAndPlayersAsked) {
  // Left without the brace that closes the player's object, so it can be appended to a fragment
  // ending in the race and still match when more keys follow.
  const std::string person = R"("controller":{"code":5,"name":"person"})";
  const std::string computer = R"("controller":{"code":4,"name":"computer"})";
  // Start locations go by a player's place among those in play, not by number: the k-th of n,
  // counting from 0, stands at (2k+1)/(2n) of each side, rounded down. With players 1, 3 and 8 on
  // 32 rows and 96 columns, x is 16, 48, 80 and y is 5, 16, 26, so player 8 takes the third place.
  // A single player on a 1 x 1 map lands on 0, 0.
  const NewCase cases[] = {
      // The defaults: two players, on the diagonal at a quarter and three
      // quarters of the way.
      {{},
       {R"("size":{"rows":64,"columns":64})", R"("tileset":{"code":0,"name":"forest"})",
        R"("playersInPlay":[1,2])", R"({"player":1,"race":{"code":0,"name":"human"},)" + person,
        R"({"player":2,"race":{"code":1,"name":"orc"},)" + computer,
        "\"units\":[" + startLocation(16, 16, 1, false) + "," + startLocation(48, 48, 2, true) +
            "]"},
       "TILESET : FOREST\r\nMAP SIZE: 064 x 064\r\n",
       "000-"},
      // Names in any letter case; players given out of order; deep water.
      {{"--rows", "32", "--columns", "96", "--tileset", "WINTER", "--player",
        "3:Orc:Rescue-Passive", "--player", "1:human:COMPUTER", "--player", "8:orc:person",
        "--tile", "16"},
       {R"("size":{"rows":32,"columns":96})", R"("tileset":{"code":1,"name":"winter"})",
        R"("playersInPlay":[1,3,8])", R"({"player":1,"race":{"code":0,"name":"human"},)" + computer,
        R"({"player":2,"race":{"code":0,"name":"human"},"controller":{"code":3,"name":null})",
        R"({"player":3,"race":{"code":1,"name":"orc"},"controller":{"code":6,"name":"rescue-passive"})",
        R"({"player":8,"race":{"code":1,"name":"orc"},)" + person,
        "\"units\":[" + startLocation(16, 5, 1, false) + "," + startLocation(48, 16, 3, true) +
            "," + startLocation(80, 26, 8, true) + "]"},
       "TILESET : WINTER\r\nMAP SIZE: 032 x 096\r\n",
       "000-" + std::string(96, 'W')},
      // The smallest map.
      {{"--rows", "1", "--columns", "1", "--tileset", "wasteland", "--player",
        "2:human:rescue-active"},
       {R"("size":{"rows":1,"columns":1})", R"("tileset":{"code":2,"name":"wasteland"})",
        R"("playersInPlay":[2])", "\"units\":[" + startLocation(0, 0, 2, false) + "]"},
       "TILESET : WASTELAND\r\nMAP SIZE: 001 x 001\r\n",
       "000-"},
      // Eight players on the largest map of the classic sizes, the forest
      // tile filling it.
      {{"--rows",    "128",
        "--columns", "128",
        "--tile",    "112",
        "--player",  "1:human:person",
        "--player",  "2:orc:computer",
        "--player",  "3:human:computer",
        "--player",  "4:orc:computer",
        "--player",  "5:human:computer",
        "--player",  "6:orc:computer",
        "--player",  "7:human:computer",
        "--player",  "8:orc:computer"},
       {R"("size":{"rows":128,"columns":128})", R"("playersInPlay":[1,2,3,4,5,6,7,8])",
        R"("totals":{"trees":16384,"gold":0,"oil":0})",
        "\"units\":[" + startLocation(8, 8, 1, false) + "," + startLocation(24, 24, 2, true) + "," +
            startLocation(40, 40, 3, false) + "," + startLocation(56, 56, 4, true) + "," +
            startLocation(72, 72, 5, false) + "," + startLocation(88, 88, 6, true) + "," +
            startLocation(104, 104, 7, false) + "," + startLocation(120, 120, 8, true) + "]"},
       "TILESET : FOREST\r\nMAP SIZE: 128 x 128\r\n",
       "000-" + std::string(128, 'T')},
      // A map of 2 MiB of tiles, more than the readers' window of 1 MiB holds,
      // of dirt. (The classic report keeps the size's last three digits.)
      {{"--rows", "1024", "--columns", "1024", "--tile", "1300"},
       {R"("size":{"rows":1024,"columns":1024})", "\"units\":[" +
                                                      startLocation(256, 256, 1, false) + "," +
                                                      startLocation(768, 768, 2, true) + "]"},
       "TILESET : FOREST\r\nMAP SIZE: 024 x 024\r\n",
       "000-" + std::string(24, '.')},
  };
  for (const NewCase& c : cases) {
    std::string words;
    for (const std::string& word : c.options) words += word + " ";
    SCOPED_TRACE(words);
    // A fresh folder for each case, so a new.pud or report left by an earlier case cannot satisfy
    // this one.
    ScratchDir dir;
    std::vector<std::string> arguments{"new"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome made = keldormap(dir, arguments);
    // ASSERT leaves the whole test, not just this turn of the loop: after a failure here the
    // remaining cases do not run.
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    // The document goes in through standard input, without --allow-problems, so status 0 already
    // means that build found no problem in the map.
    const Outcome built = keldormap(dir, {"build", "-o", "new.pud", "-"}, made.out);
    ASSERT_EQ(built.status, 0) << built.err;

    const Outcome info = keldormap(dir, {"info", "new.pud"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    const std::string object = checkedJsonLines(info.out, KELDORMAP_INFO_SCHEMA);
    EXPECT_TRUE(contains(object, R"("complete":true,)")) << object;
    EXPECT_TRUE(contains(object, R"("problems":[])")) << object;
    // The units fragment runs from its opening bracket to its closing one, so an extra, missing or
    // reordered unit fails even though this is only a substring search.
    for (const std::string& part : c.info)
      EXPECT_TRUE(contains(object, part)) << part << "\n" << object;

    Invocation report;
    report.arguments = {"new.pud", "new.txt"};
    const Outcome reported = runIn(dir.path(), report);
    EXPECT_EQ(reported.status, 0) << reported.err;
    // The report is asked for as new.txt but read under the upper-case name, which is how it is
    // written.
    const std::string text = dir.read("NEW.TXT");
    // The case's header has to follow the description line directly; a line between them would
    // break the match.
    EXPECT_TRUE(contains(text, "KELDOR MAP\r\nVERSION: 17\r\nA new map\r\n" + c.reportHeader))
        << text.substr(0, 200);
    EXPECT_TRUE(contains(text, "\r\n" + c.firstRow + "\r\n")) << text.substr(0, 400);
  }
}

TEST(KeldormapNew, WritesTheDocumentInNamesOrCodesOnALineOrIndentedToTheSameMap) {
  ScratchDir dir;
  // Without --compact the document is indented, and with -o nothing may reach standard output.
  const Outcome indented =
      keldormap(dir, {"new", "-o", "new.json", "--rows", "2", "--columns", "3"});
  ASSERT_EQ(indented.status, 0) << indented.err;
  EXPECT_EQ(indented.out, "");
  const std::string document = dir.read("new.json");
  // No --tile is given, so this also pins the default tile, 96, and shows the shape: one inner
  // list per row, here 2 rows of 3.
  EXPECT_TRUE(
      contains(document,
               "\n    {\"tag\": \"MTXM\", \"tiles\": [\n      [96, 96, 96],\n      [96, 96, "
               "96]\n    ]},\n"))
      << document;
  EXPECT_TRUE(contains(document, R"("tileset": "forest")")) << document;
  const Outcome compact =
      keldormap(dir, {"new", "--compact", "--codes", "--rows", "2", "--columns", "3"});
  ASSERT_EQ(compact.status, 0) << compact.err;
  // The first line feed is also the last character, so the document is a single line.
  EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1);
  EXPECT_TRUE(contains(compact.out, R"("tileset":0)")) << compact.out;

  ASSERT_EQ(keldormap(dir, {"build", "-o", "indented.pud", "new.json"}).status, 0);
  ASSERT_EQ(keldormap(dir, {"build", "-o", "compact.pud", "-"}, compact.out).status, 0);
  // Byte for byte: neither the layout nor the choice of names or codes may leave a trace in the
  // map.
  EXPECT_EQ(dir.read("indented.pud"), dir.read("compact.pud"));
  // The document is the one dump writes of the map, indented.
  EXPECT_EQ(keldormap(dir, {"dump", "--pretty", "indented.pud"}).out, document);
}

TEST(KeldormapNew, BadOptionsAreUsageErrorsThatSayWhatIsAllowed) {
  const std::string help = "\nTry 'keldormap new --help' for more information.\n";
  // Each err is only the middle of the message; the loop adds the command's prefix and the help
  // line. The size limit is on the product, each side being allowed by itself: 65535 x 32769 is
  // 2147516415, just over 2147483647, while 65535 x 32768 would be 2147450880 and fit.
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--rows", "0"}, "--rows needs a number from 1 to 65535, not '0'"},
      {{"--columns", "65536"}, "--columns needs a number from 1 to 65535, not '65536'"},
      {{"--columns", "12x"}, "--columns needs a number from 1 to 65535, not '12x'"},
      {{"--rows", "65535", "--columns", "32769"},
       "a map of 65535 x 32769 tiles has more than the 2147483647 its tile map can hold"},
      {{"--tileset", "jungle"},
       "--tileset: no tileset is called 'jungle' (forest, winter, wasteland)"},
      {{"--tile", "70000"}, "--tile needs a tile value from 0 to 65535, not '70000'"},
      {{"--player", "9:human:person"}, "--player 9:human:person: the player's number N is 1 to 8"},
      {{"--player", "0:human:person"}, "--player 0:human:person: the player's number N is 1 to 8"},
      {{"--player", "2:elf:person"}, "--player 2:elf:person: no race is called 'elf' (human, orc)"},
      {{"--player", "2:orc:robot"},
       "--player 2:orc:robot: no controller is called 'robot' (computer, person, rescue-passive, "
       "rescue-active)"},
      {{"--player", "2:orc"}, "--player 2:orc: give N:RACE:CONTROLLER, as 2:orc:computer"},
      {{"--player", "2:orc:person:x"},
       "--player 2:orc:person:x: give N:RACE:CONTROLLER, as 2:orc:computer"},
      {{"--player", "2:orc:person", "--player", "2:human:computer"},
       "--player 2 is given twice: give each player once"},
      {{"map.json"}, "new reads no file: give no operand, its options only"},
  };
  // One folder serves all the cases, since none of them names an output file. It holds no map.json
  // either, so the last case is refused for having an operand, not for what the file contains.
  ScratchDir dir;
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"new"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = keldormap(dir, arguments);
    EXPECT_EQ(outcome.status, 2) << c.err;
    EXPECT_EQ(outcome.out, "");
    // Compared whole, so a second message or a missing help line fails too.
    EXPECT_EQ(outcome.err, "keldormap new: " + c.err + help);
  }
}

}  // namespace
}  // namespace keldorscan::e2e
