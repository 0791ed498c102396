// keldormap dump and build run as a user runs them: the document checked
// against its schema by another parser, maps built from documents read back
// by info and by keldorscan, faults, statuses and outputs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::text;

// Runs a program with the scratch directory as its working directory, so the tests can pass bare
// file names such as "damaged.pud" and get the same bare names back in error messages.
Outcome run(const ScratchDir& dir, const std::string& program, std::vector<std::string> arguments,
            std::string input = "") {
  Invocation invocation;
  invocation.program = program;
  invocation.arguments = std::move(arguments);
  invocation.input = std::move(input);
  return runIn(dir.path(), invocation);
}

Outcome keldormap(const ScratchDir& dir, std::vector<std::string> arguments,
                  std::string input = "") {
  return run(dir, KELDORMAP_BINARY_PATH, std::move(arguments), std::move(input));
}

// Opened in binary so that comparisons are byte for byte. A file that cannot be opened records a
// failure and yields an empty string, and the calling test carries on.
std::string sourceFile(const std::string& name) {
  std::ifstream file(std::string(KELDORMAP_HAND_WRITTEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The document, parsed by Python's json module and validated against the
// map document's schema; its values back on one line each.
void expectValidDocument(const std::string& document) {
  Invocation check;
  check.program = "/usr/bin/python3";
  check.arguments = {KELDORMAP_CHECK_JSON, KELDORMAP_MAP_SCHEMA};
  check.input = document;
  const Outcome checked = runIn(".", check);
  // The exit status alone is the verdict. The checker's error output and the whole document go
  // into the failure message.
  EXPECT_EQ(checked.status, 0) << checked.err << "\nin:\n" << document;
}

// A map with something awkward in nearly every part. DESC holds 0x82, which is é in code page 437,
// then a NUL and an escape byte. Three 0xEE bytes lie between sections, and ABCD follows as an
// extra tag. UNIT is given length 80 but has only 2 + 2 + 5 = 9 bytes of data. It has to stay
// last, because bytes added after it would fall within the length it claims.
MapBuilder damagedMap() {
  return MapBuilder()
      .section("TYPE", text("KELDOR MAP"))
      .section("DESC", join({text("Caf"), Bytes{0x82, 0x00, 0x1B}}))
      .dimensions(1, 2)
      .tiles({16, 17})
      .raw({0xEE, 0xEE, 0xEE})
      .section("VER ", le16(2))
      .section("ABCD", {1, 2, 3})
      .sectionWithLength("UNIT", 80, join({le16(1), le16(2), Bytes{92, 15, 40, 0, 9}}));
}

TEST(KeldormapDump, WritesADocumentOfTheSchemaThatBuildMakesBackIntoTheMap) {
  ScratchDir dir;
  dir.write("damaged.pud", damagedMap());
  const Outcome dumped = keldormap(dir, {"dump", "damaged.pud"});
  // The document is whole; the map has its problems all the same.
  const std::string problems =
      "keldormap: damaged.pud: 3 problems, in the document as they are in the map\n";
  EXPECT_EQ(dumped.status, 1) << dumped.err;
  EXPECT_EQ(dumped.err, problems);
  // Not a terminal: one line.
  EXPECT_EQ(dumped.out.find('\n'), dumped.out.size() - 1);
  expectValidDocument(dumped.out);
  const Outcome pretty = keldormap(dir, {"dump", "--pretty", "-o", "damaged.json", "damaged.pud"});
  EXPECT_EQ(pretty.status, 1) << pretty.err;
  EXPECT_EQ(pretty.out, "");
  expectValidDocument(dir.read("damaged.json"));
  EXPECT_NE(dir.read("damaged.json").find("\n    {\"gap\": \"eeeeee\"},\n"), std::string::npos);

  // From a file and from standard input.
  // A damaged map is made again only when asked, its problems told.
  const Outcome refused = keldormap(dir, {"build", "-o", "again.pud", "damaged.json"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_FALSE(dir.exists("again.pud"));
  const Outcome built =
      keldormap(dir, {"build", "--allow-problems", "-o", "again.pud", "damaged.json"});
  // Written, and damaged: every command's status for a map with problems.
  EXPECT_EQ(built.status, 1) << built.err;
  EXPECT_EQ(built.out, "");
  EXPECT_EQ(built.err, refused.err.substr(0, built.err.size()));
  EXPECT_EQ(dir.read("again.pud"), dir.read("damaged.pud"));
  const Outcome piped = keldormap(dir, {"build", "-q", "--allow-problems", "-"}, dumped.out);
  EXPECT_EQ(piped.status, 1) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, dir.read("damaged.pud"));
  // With --codes: no name and no amount, a document of the schema all the
  // same, and the same map built from it.
  const Outcome codes = keldormap(dir, {"dump", "-q", "--codes", "damaged.pud"});
  EXPECT_EQ(codes.status, 1);
  expectValidDocument(codes.out);
  EXPECT_NE(dumped.out.find(R"("type":"Gold Mine","player":16,"amount":100000)"),
            std::string::npos);
  EXPECT_NE(codes.out.find(R"("type":92,"player":16,"value":40)"), std::string::npos);
  EXPECT_EQ(keldormap(dir, {"build", "-q", "--allow-problems", "-"}, codes.out).out,
            dir.read("damaged.pud"));
  // And a map from standard input, dumped.
  EXPECT_EQ(keldormap(dir, {"dump", "-"}, dir.read("damaged.pud")).out, dumped.out);
}

TEST(KeldormapBuild, AHandWrittenDocumentMakesAMapThatInfoAndKeldorscanReadWhole) {
  ScratchDir dir;
  dir.write("new-map.json", sourceFile("new-map.json"));
  const Outcome built = keldormap(dir, {"build", "-o", "new.pud", "new-map.json"});
  // Fatal, unlike the other checks, because everything after it reads new.pud.
  ASSERT_EQ(built.status, 0) << built.err;
  expectValidDocument(sourceFile("new-map.json"));

  const Outcome info = keldormap(dir, {"info", "new.pud"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.err, "");
  EXPECT_NE(info.out.find(R"("complete":true,)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(R"("problems":[])"), std::string::npos) << info.out;

  const Outcome report = run(dir, keldorscanBinary(), {"new.pud", "new-report.txt"});
  EXPECT_EQ(report.status, 0) << report.err;
  // The report is requested as new-report.txt but read back under its upper-case name.
  EXPECT_EQ(dir.read("NEW-REPORT.TXT"), sourceFile("NEW-REPORT.TXT"));
}

TEST(KeldormapBuild, ADocumentWithFaultsGetsALineForEachAndNoMap) {
  ScratchDir dir;
  dir.write("old.pud", damagedMap());
  const std::string document =
      "{\"sections\": [\n"
      "  {\"tag\": \"TYPE\", \"text\": \"\xE4\xB8\xAD\"},\n"
      "  {\"tag\": \"DIM \", \"rows\": 1, \"columns\": 6},\n"
      "  {\"tag\": \"MTXM\", \"tiles\": [[1, 2, 3, 4, 5, 70000]]},\n"
      "  {\"tag\": \"UNIT\", \"units\": [{\"x\": 1, \"y\": 2, \"type\": 3, \"player\": 9}]}\n"
      "]}\n";
  dir.write("bad.json", document);
  const Outcome built = keldormap(dir, {"build", "-o", "old.pud", "bad.json"});
  EXPECT_EQ(built.status, 2);
  EXPECT_EQ(built.out, "");
  EXPECT_EQ(
      built.err,
      "keldormap: bad.json: sections[0] (TYPE).text: U+4E2D is not a character of code page 437\n"
      "keldormap: bad.json: sections[2] (MTXM).tiles[0][5]: 70000 is not a tile value (0 to "
      "65535)\n"
      "keldormap: bad.json: sections[3] (UNIT).units[0]: no \"value\"\n"
      "keldormap: bad.json: sections[3] (UNIT).units[0]: no \"extra\"\n");
  // (The harness sees that the run left old.pud as it was.)
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.json", "old.pud"}));

  const Outcome broken = keldormap(dir, {"build", "-o", "new.pud", "-"}, "{\"sections\": [\n  {]}");
  EXPECT_EQ(broken.status, 2);
  // The line as it stands in the document, the caret under the column.
  EXPECT_EQ(broken.err,
            "keldormap: -: line 2, column 4: Missing a name for object member.\n"
            "    {]}\n"
            "     ^\n");
  EXPECT_FALSE(dir.exists("new.pud"));
}

// build judges the map it would write as info does: a map with a problem
// is refused, with each problem at its place in the document, unless
// --allow-problems; a value no map can hold is refused either way.
TEST(KeldormapBuild, AMapWithProblemsIsWrittenOnlyWhenAsked) {
  const std::string size = R"({"tag": "DIM ", "rows": 2, "columns": 3})";
  const struct {
    std::string name;
    std::string sections;
    std::string lines;
    bool written;  // with --allow-problems
  } cases[] = {
      {"a short tile row", size + R"(, {"tag": "MTXM", "tiles": [[1, 2, 3], [4, 5]]})",
       "sections[1] (MTXM).tiles[1]: the payload holds 10 bytes, but 2 x 3 tiles take 12: the "
       "row holds 2 (tile-count-wrong)\n",
       true},
      {"a long tile row", size + R"(, {"tag": "MTXM", "tiles": [[1, 2, 3, 4], [5, 6, 7]]})",
       "sections[1] (MTXM).tiles[0]: the payload holds 14 bytes, but 2 x 3 tiles take 12: the "
       "row holds 4 (tile-count-wrong)\n",
       true},
      {"rows changed, not the tiles",
       R"({"tag": "DIM ", "rows": 3, "columns": 3}, {"tag": "MTXM", "tiles": [[1, 2, 3], [4, 5, 6]]})",
       "sections[1] (MTXM): the payload holds 12 bytes, but 3 x 3 tiles take 18: the document "
       "gives 2 rows (tile-count-wrong)\n",
       true},
      {"a unit off the map", size + R"(, {"tag": "VER ", "version": 17}, {"tag": "UNIT", "units": [
           {"x": 2, "y": 1, "type": "Farm", "player": 1, "value": 0, "extra": 0},
           {"x": 3, "y": 0, "type": "Farm", "player": 1, "value": 0, "extra": 0}]})",
       "sections[2] (UNIT).units[1]: 1 unit stands outside the map of 2 x 3 tiles, the first at x "
       "3, y 0 "
       "(unit-outside-map)\n",
       true},
      {"a short payload",
       R"({"tag": "OWNR", "controller": ["person", "computer", 3, 3, 3, 3, 3, 3]})",
       "sections[0] (OWNR): the payload holds 8 bytes of the 16 its values take (payload-short)\n",
       true},
      {"a missing map size", R"({"tag": "VER ", "version": 17}, {"tag": "MTXM", "tiles": [[1]]})",
       "sections[1] (MTXM): the tile map has no map size before it: its tiles cannot be placed "
       "(tiles-without-size)\n",
       true},
      {"a player out of range",
       R"({"tag": "UNIT", "units": [{"x": 0, "y": 0, "type": 2, "player": 257, "value": 0, "extra": 0}]})",
       "sections[0] (UNIT).units[0].player: 257 is not a player (1 to 256)\n", false},
      {"a player's entry out of range", R"({"tag": "SIDE", "race": [0, 1, 0, 1, 0, 1, 0, 1, 0]})",
       "sections[0] (SIDE).race[8]: a section has 8 players' entries: the bytes after them go in "
       "\"hex\"\n",
       false},
      {"a race code past a byte", R"({"tag": "SIDE", "race": ["orc", 256]})",
       "sections[0] (SIDE).race[1]: 256 is not a race entry (0 to 255)\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("map.json", "{\"sections\": [" + c.sections + "]}\n");
    std::string expected;
    for (std::size_t at = 0; at < c.lines.size();) {
      const std::size_t end = c.lines.find('\n', at);
      expected += "keldormap: map.json: " + c.lines.substr(at, end + 1 - at);
      at = end + 1;
    }
    const Outcome refused = keldormap(dir, {"build", "-o", "map.pud", "map.json"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              expected + (c.written ? "keldormap: map.json: the map would have 1 problem: no map "
                                      "written (--allow-problems writes it)\n"
                                    : ""));
    EXPECT_FALSE(dir.exists("map.pud"));
    const Outcome allowed =
        keldormap(dir, {"build", "--allow-problems", "-o", "map.pud", "map.json"});
    EXPECT_EQ(allowed.status, c.written ? 1 : 2);
    EXPECT_EQ(allowed.err, expected);
    EXPECT_EQ(dir.exists("map.pud"), c.written);
    if (!c.written) continue;
    // The map holds the problem the document was refused for.
    const Outcome info = keldormap(dir, {"info", "map.pud"});
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find(R"("complete":false)"), std::string::npos);
  }
}

// A map too large to hold is made in a work file in TMPDIR, judged there
// and copied out; without a place for it, nothing is written.
TEST(KeldormapBuild, ALargeMapIsMadeInTheTemporaryFolder) {
  ScratchDir dir;
  std::string document =
      R"({"sections": [{"tag": "VER ", "version": 17}, {"tag": "ABCD", "hex": [)";
  const std::string part(2 * 65536, 'e');
  for (int n = 0; n < 80; ++n) document += (n == 0 ? "\"" : ",\"") + part + "\"";
  document += "]}]}\n";
  dir.write("large.json", document);
  Invocation build;
  build.program = KELDORMAP_BINARY_PATH;
  build.arguments = {"build", "-o", "large.pud", "large.json"};
  const Outcome built = runIn(dir.path(), build);
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "");
  EXPECT_EQ(dir.read("large.pud").size(), 10U + 8U + 80U * 65536U);

  build.environment = {{"TMPDIR", dir.path() + "/none"}};
  build.arguments = {"build", "-o", "again.pud", "large.json"};
  const Outcome refused = runIn(dir.path(), build);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "keldormap: large.json: the map could not be made in a work file: no work "
            "file can be made in " +
                dir.path() + "/none: No such file or directory: no map written\n");
  EXPECT_FALSE(dir.exists("again.pud"));
}

// A text of the document that holds a line feed (a name, a key, a tag)
// stays inside its fault's one line: it cannot make a line of its own on
// the error output, as a forged "keldormap: PATH: ..." line would be.
TEST(KeldormapBuild, ALineFeedInTheDocumentStaysInsideItsFaultsLine) {
  ScratchDir dir;
  const struct {
    std::string document;
    std::string err;
  } cases[] = {
      {R"({"sections": [{"tag": "ERA ", "tileset": "x\nkeldormap: ok.pud: y"}]})",
       "keldormap: map.json: sections[0] (ERA ).tileset: \"x\\x0Akeldormap: ok.pud: y\" is not "
       "a tileset name (keldormap(1) lists them), nor a number\n"},
      {R"({"sections": [{"tag": "VER ", "a\nb": 1}]})",
       "keldormap: map.json: sections[0] (VER ): unknown field \"a\\x0Ab\"\n"},
      {R"({"sections": [{"tag": "A\nB\n", "version": 1}]})",
       "keldormap: map.json: sections[0] (A\\x0AB\\x0A): \"version\" is not a field of a "
       "\"A\\x0AB\\x0A\" section\n"},
      // The map judged: a section whose header no reader takes for one is
      // bytes passed over, named by its entry's tag.
      {R"({"sections": [{"tag": "VER ", "version": 17}, {"tag": "X\nY ", "hex": "00"}]})",
       "keldormap: map.json: sections[1] (X\\x0AY ): 9 bytes passed over: no section header "
       "stands here (bytes-passed-over)\n"
       "keldormap: map.json: the map would have 1 problem: no map written (--allow-problems "
       "writes it)\n"},
  };
  for (const auto& c : cases) {
    dir.write("map.json", c.document);
    const Outcome outcome = keldormap(dir, {"build", "-o", "map.pud", "map.json"});
    EXPECT_EQ(outcome.status, 2) << c.document;
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST(KeldormapBuild, UsageAndTroubleHaveTheirStatuses) {
  ScratchDir dir;
  dir.write("map.json", std::string("{\"sections\": []}\n"));
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"build", "-o", "map.json", "map.json"},
       2,
       "keldormap build: map.json is also the output map.json: build would write into a file it "
       "reads; give -o another FILE\n"
       "Try 'keldormap build --help' for more information.\n"},
      {{"build", "a.json", "b.json"},
       2,
       "keldormap build: build reads one document: give one DOC, or - for standard input\n"
       "Try 'keldormap build --help' for more information.\n"},
      {{"build", "missing.json"}, 2, "keldormap: missing.json: No such file or directory\n"},
      {{"dump"},
       2,
       "keldormap dump: dump writes one map: give one MAP, or - for standard input\n"
       "Try 'keldormap dump --help' for more information.\n"},
      {{"dump", "missing.pud"}, 2, "keldormap: missing.pud: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = keldormap(dir, c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[1];
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
  }
  // The empty document of no section is the empty file, which is no map.
  const Outcome empty = keldormap(dir, {"build", "map.json"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err,
            "keldormap: map.json: document: the file is empty: not a map file (file-empty)\n"
            "keldormap: map.json: the map would have 1 problem: no map written (--allow-problems "
            "writes it)\n");
  EXPECT_EQ(empty.out, "");
  const Outcome allowed = keldormap(dir, {"build", "--allow-problems", "map.json"});
  EXPECT_EQ(allowed.status, 1) << allowed.err;
  EXPECT_EQ(allowed.out, "");
}

}  // namespace
}  // namespace keldorscan::e2e
