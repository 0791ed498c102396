// keldormap run as a user runs it: its JSON read back by another parser and
// validated against the schema, its report compared byte for byte with
// keldorscan's, its errors and exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"
#include "keldormap/KeldormapRun.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;

// The objects of info's output, each on a line as another parser reads them
// back, after validating them against the schema. With `lines`, the output
// must be JSON Lines.
std::vector<std::string> checkedObjects(const std::string& output, bool lines = true) {
  Invocation check;
  check.program = "/usr/bin/python3";
  check.arguments = {KELDORMAP_CHECK_JSON, KELDORMAP_INFO_SCHEMA};
  if (lines) check.arguments.emplace_back("--lines");
  check.input = output;
  const Outcome checked = runIn(".", check);
  EXPECT_EQ(checked.status, 0) << checked.err << "\nin:\n" << output;
  std::vector<std::string> objects;
  std::size_t start = 0;
  for (std::size_t end; (end = checked.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    objects.push_back(checked.out.substr(start, end - start));
  }
  return objects;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The object of a map that cannot be opened, or that memory ran out for
// before its object began: the shape of every other, its one problem the
// error.
std::string unopenedObject(const std::string& path, const std::string& code,
                           const std::string& error) {
  return R"({"path":")" + path +
         R"(","modified":null,"complete":false,"problems":[{"offset":0,"section":null,)" +
         R"("code":")" + code + R"(","message":")" + error + R"("}],"error":")" + error + R"("})";
}

// Two rows of three columns, so that rows and columns taken one for the
// other show: the size, and the peasant in the last column outside the map.
MapBuilder smallMap() {
  return MapBuilder()
      .section("TYPE", text("KELDOR MAP"))
      .section("VER ", le16(17))
      .section("DESC", join({text("Caf"), Bytes{0x82, 0x01}, text("  ")}))
      .section("ERA ", le16(2))
      .dimensions(2, 3)
      .tiles({112, 16, 1800, 0, 96, 96})
      .section("SIDE", Bytes{1, 0, 0, 0, 0, 0, 0, 0})
      .section("OWNR", join({Bytes{5, 4}, repeat(3, 14)}))
      .units({{1, 1, 92, 15, 10, 0}, {2, 1, 2, 0, 0, 3}});
}

TEST(KeldormapInfo, WritesWhatAMapHoldsAsJson) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  const Outcome run = keldormap(dir, {"info", "small.pud"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> objects = checkedObjects(run.out);
  ASSERT_EQ(objects.size(), 1u);
  const std::string& o = objects[0];
  // The harness sets every map's time to 1,000,000,000 seconds after 1970.
  EXPECT_TRUE(o.starts_with(R"({"path":"small.pud","bytes":)" + std::to_string(smallMap().size()) +
                            R"(,"modified":"2001-09-09T01:46:40Z","sha256":")"))
      << o;
  // The keys added for scripts, each in its place.
  for (const char* part : {R"(","complete":true,"type":)", R"(,"playersInPlay":[1,2],"players":[)",
                           R"(],"unitCount":2,"units":[)", R"(},"sectionCount":9,"sections":[)"}) {
    EXPECT_TRUE(contains(o, part)) << part << "\nnot in\n" << o;
  }
  for (
      const char* part : {
          R"("type":"KELDOR MAP","version":17,"description":"Café\u0001",)",
          R"("tileset":{"code":2,"name":"wasteland"},"size":{"rows":2,"columns":3},)",
          // A long part is written as literals that join into one.
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
          R"({"player":1,"race":{"code":1,"name":"orc"},"controller":{"code":5,"name":"person"},)"
          R"("ai":null,"gold":null,"lumber":null,"oil":null})",
          R"("controller":{"code":3,"name":null})",
          R"("units":[{"x":1,"y":1,"type":{"code":92,"name":"Gold Mine"},"player":16,)"
          R"("value":10,"extra":0,"amount":25000},{"x":2,"y":1,"type":{"code":2,"name":"Peasant"},)"
          R"("player":1,"value":0,"extra":3}],)",
          R"("totals":{"trees":2,"gold":25000,"oil":0},)",
          R"("sections":[{"tag":"TYPE","offset":0,"length":10,"known":true},)",
          R"("problems":[]})",
      }) {
    EXPECT_TRUE(contains(o, part)) << part << "\nnot in\n" << o;
  }
}

// Each header and player section given twice: the later one's values
// count, the size included (the unit at x 2 is on the later 2 x 3 map and
// off the earlier 1 x 2 one). The file ends with an empty "DESC": the last
// description, empty.
TEST(KeldormapInfo, TheLastOfASectionKindCountsAndAnEmptyLastSectionToo) {
  ScratchDir dir;
  const auto words = [](std::initializer_list<std::uint16_t> values) {
    Bytes bytes;
    for (const std::uint16_t value : values) {
      const Bytes word = le16(value);
      bytes.insert(bytes.end(), word.begin(), word.end());
    }
    return bytes;
  };
  dir.write("twice.pud", MapBuilder()
                             .section("TYPE", text("KELDOR MAP"))
                             .section("TYPE", text("OTHER MAP"))
                             .section("VER ", le16(11))
                             .section("VER ", le16(17))
                             .section("DESC", text("first"))
                             .section("DESC", text("second"))
                             .section("ERA ", le16(0))
                             .section("ERA ", le16(2))
                             .dimensions(1, 2)
                             .dimensions(2, 3)
                             .tiles({96, 96, 96, 96, 96, 112})
                             .section("SIDE", Bytes(8, 0))
                             .section("SIDE", Bytes{1, 0, 1, 0, 0, 0, 0, 0})
                             .section("OWNR", repeat(3, 16))
                             .section("OWNR", join({Bytes{5, 4}, repeat(3, 14)}))
                             .section("SGLD", words({1, 1, 1, 1, 1, 1, 1, 1}))
                             .section("SGLD", words({100, 200, 0, 0, 0, 0, 0, 0}))
                             .units({{2, 1, 2, 0, 0, 0}})
                             .section("DESC", {}));
  const Outcome run = keldormap(dir, {"info", "twice.pud"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> objects = checkedObjects(run.out);
  ASSERT_EQ(objects.size(), 1u);
  const std::string& o = objects[0];
  // 18 sections of 8 header bytes and 146 payload bytes, then the empty one.
  EXPECT_TRUE(o.starts_with(R"({"path":"twice.pud","bytes":298,)")) << o;
  for (const char* part : {
           R"("complete":true,"type":"OTHER MAP","version":17,"description":"",)",
           R"("tileset":{"code":2,"name":"wasteland"},"size":{"rows":2,"columns":3},)",
           R"("players":[{"player":1,"race":{"code":1,"name":"orc"},)"
           R"("controller":{"code":5,"name":"person"},"ai":null,"gold":100,)",
           R"({"player":2,"race":{"code":0,"name":"human"},)"
           R"("controller":{"code":4,"name":"computer"},"ai":null,"gold":200,)",
           R"("units":[{"x":2,"y":1,"type":{"code":2,"name":"Peasant"},"player":1,)",
           R"("totals":{"trees":1,)",
           R"({"tag":"DESC","offset":290,"length":0,"known":true}],"problems":[]})",
       }) {
    EXPECT_TRUE(contains(o, part)) << part << "\nnot in\n" << o;
  }
}

// What Python reads of each object of `lines` (JSON Lines): whether its
// "sha256" is hashlib's SHA-256 of the file named by its path, then its
// unitCount, sectionCount and playersInPlay.
std::string keysReadBack(const ScratchDir& dir, const std::string& lines) {
  Invocation read;
  read.program = "/usr/bin/python3";
  read.arguments = {"-c",
                    "import hashlib, json, sys\n"
                    "for line in sys.stdin:\n"
                    "    o = json.loads(line)\n"
                    "    with open(o['path'], 'rb') as f:\n"
                    "        digest = hashlib.sha256(f.read()).hexdigest()\n"
                    "    print(o['path'], 'hash' if o['sha256'] == digest else 'WRONG HASH',\n"
                    "          o['unitCount'], o['sectionCount'], o['playersInPlay'])\n"};
  read.input = lines;
  const Outcome outcome = runIn(dir.path(), read);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return outcome.out;
}

// A map larger than the reader's window, most of it a section of no known
// tag that the walk passes over unread: the hash still takes every byte.
MapBuilder mostlyPassedOverMap() {
  MapBuilder map;
  map.section("ZZZZ", repeat(0xA5, 3 << 20)).dimensions(4, 4).tiles(std::vector<std::uint16_t>(16));
  // Controllers: players 2 (person), 4 (rescue-active), 5 (rescue-passive)
  // and 7 (computer) play; the others do not.
  map.section("OWNR", Bytes{3, 5, 0, 7, 6, 2, 4, 1});
  std::vector<fixtures::UnitRecord> units(3000);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = {.x = static_cast<std::uint16_t>(i % 4), .y = 1, .type = 2};
  }
  map.units(units);
  return map;
}

TEST(KeldormapInfo, TheHashAndTheCountsAgreeWithAnIndependentReading) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  dir.write("large.pud", mostlyPassedOverMap());
  dir.write("cut.pud", MapBuilder(smallMap()).cutAt(smallMap().size() - 3));
  dir.write("notes.pud", std::string("These are notes, not a map.\n"));
  const std::vector<std::string> maps{"small.pud", "large.pud", "cut.pud", "notes.pud"};
  const std::string expected =
      "small.pud hash 2 9 [1, 2]\n"
      "large.pud hash 3000 5 [2, 4, 5, 7]\n"
      "cut.pud hash 1 9 [1, 2]\n"
      "notes.pud hash 0 0 []\n";
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> arguments{"info", "-j", jobs};
    arguments.insert(arguments.end(), maps.begin(), maps.end());
    const Outcome full = keldormap(dir, arguments);
    EXPECT_EQ(checkedObjects(full.out).size(), 4u);
    EXPECT_EQ(keysReadBack(dir, full.out), expected);
    arguments.emplace_back("--summary");
    const Outcome summary = keldormap(dir, arguments);
    EXPECT_EQ(checkedObjects(summary.out).size(), 4u);
    EXPECT_EQ(keysReadBack(dir, summary.out), expected);
  }
  // A map read from a pipe is hashed as it is held.
  const Outcome piped = keldormap(dir, {"info", "--summary", "-"}, dir.read("large.pud"));
  std::string viaPipe = piped.out;
  viaPipe.replace(viaPipe.find("\"-\""), 3, "\"large.pud\"");
  viaPipe.replace(viaPipe.find("null"), 4, R"("2001-09-09T01:46:40Z")");
  const Outcome named = keldormap(dir, {"info", "--summary", "large.pud"});
  EXPECT_EQ(viaPipe, named.out);
}

TEST(KeldormapInfo, ASummaryIsTheFullObjectWithoutUnitsAndSections) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  dir.write("cut.pud", MapBuilder(smallMap()).cutAt(smallMap().size() - 3));
  const Outcome full = keldormap(dir, {"info", "small.pud", "cut.pud", "missing.pud"});
  const Outcome summary =
      keldormap(dir, {"info", "--summary", "small.pud", "cut.pud", "missing.pud"});
  EXPECT_EQ(summary.status, 2);
  EXPECT_EQ(summary.err, full.err);
  const std::vector<std::string> summaries = checkedObjects(summary.out);
  ASSERT_EQ(summaries.size(), 3u);
  for (const std::string& o : summaries) {
    EXPECT_FALSE(contains(o, "\"units\"")) << o;
    EXPECT_FALSE(contains(o, "\"sections\"")) << o;
  }
  // Python takes the two lists out of each full object: what is left is the
  // summary, key for key, in the same order.
  Invocation strip;
  strip.program = "/usr/bin/python3";
  strip.arguments = {"-c",
                     "import json, sys\n"
                     "for line in sys.stdin:\n"
                     "    o = json.loads(line)\n"
                     "    o.pop('units', None)\n"
                     "    o.pop('sections', None)\n"
                     "    print(json.dumps(o, ensure_ascii=False, separators=(',', ':')))\n"};
  strip.input = full.out;
  const Outcome stripped = runIn(dir.path(), strip);
  ASSERT_EQ(stripped.status, 0) << stripped.err;
  std::string joined;
  for (const std::string& o : summaries) joined += o + "\n";
  EXPECT_EQ(stripped.out, joined);
}

// Every problem code but the two of a failing read (tested in memory), each
// met by a map made for it.
TEST(KeldormapInfo, EveryProblemCodeIsMetByAFixture) {
  struct Case {
    const char* code;
    MapBuilder map;
  };
  const std::vector<std::uint16_t> grass(4, 0x50);
  const std::vector<Case> cases{
      {"file-empty", MapBuilder()},
      {"not-a-map-file", MapBuilder().section("ABCD", fixtures::text("notes"))},
      {"bytes-passed-over", MapBuilder().raw({1, 2, 3}).section("VER ", le16(17))},
      {"header-cut-short", MapBuilder().section("VER ", le16(17)).raw({'D', 'I', 'M'})},
      {"section-cut-short", MapBuilder().sectionWithLength("VER ", 40, le16(17))},
      {"payload-short", MapBuilder().section("VER ", Bytes{17})},
      {"tiles-without-size", MapBuilder().tiles(grass)},
      {"tile-count-wrong", MapBuilder().dimensions(2, 2).tiles({0x50, 0x50, 0x50})},
      {"unit-record-cut", MapBuilder().section("UNIT", Bytes{1, 0, 1, 0, 2, 0})},
      {"unit-outside-map", MapBuilder().dimensions(2, 2).tiles(grass).units({{.x = 5, .y = 0}})},
  };
  ScratchDir dir;
  std::vector<std::string> arguments{"info", "--summary"};
  std::string expected;
  for (const Case& c : cases) {
    const std::string name = std::string(c.code) + ".pud";
    dir.write(name, c.map);
    arguments.push_back(name);
    expected += name + " " + c.code + "\n";
  }
  const Outcome run = keldormap(dir, arguments);
  EXPECT_EQ(run.status, 1);
  checkedObjects(run.out);
  Invocation read;
  read.program = "/usr/bin/python3";
  read.arguments = {"-c",
                    "import json, sys\n"
                    "for line in sys.stdin:\n"
                    "    o = json.loads(line)\n"
                    "    print(o['path'], *[p['code'] for p in o['problems']])\n"};
  read.input = run.out;
  EXPECT_EQ(runIn(dir.path(), read).out, expected);
}

TEST(KeldormapInfo, ReadsAMapThatAnotherProgramHoldsLocked) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  // flock(1) holds the lock that keldorscan takes on its map while info runs.
  Invocation locked;
  locked.program = KELDORMAP_BINARY_PATH;
  locked.wrapper = {"flock", "--exclusive", "--nonblock", "small.pud"};
  locked.arguments = {"info", "small.pud"};
  const Outcome run = runIn(dir.path(), locked);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(checkedObjects(run.out).size(), 1u);
}

TEST(KeldormapInfo, ControlBytesOfTextsAreEscaped) {
  ScratchDir dir;
  dir.write("bold.pud", MapBuilder().section("DESC", text("\x1b[1mA LONG BOLD TITLE\x1b[0m\tTAB")));
  const Outcome run = keldormap(dir, {"info", "bold.pud"});
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  const std::vector<std::string> objects = checkedObjects(run.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_TRUE(contains(objects[0], R"("description":"\u001b[1mA LONG BOLD TITLE\u001b[0m\tTAB")"))
      << objects[0];
}

TEST(KeldormapInfo, DamagedAndNonMapFilesNameTheirProblems) {
  ScratchDir dir;
  dir.write("cut.pud", MapBuilder(smallMap()).cutAt(smallMap().size() - 3));
  dir.write("notes.pud", std::string("These are notes, not a map.\n"));
  dir.write("empty.pud", std::string());
  const Outcome run = keldormap(dir, {"info", "cut.pud", "notes.pud", "empty.pud"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "keldormap: cut.pud: 1 problem, at byte 125: the section declares 16 bytes but holds "
            "13 before the end of the file\n"
            "keldormap: notes.pud: 2 problems; the first at byte 0: 28 bytes passed over: no "
            "section header stands here\n"
            "keldormap: empty.pud: 1 problem, at byte 0: the file is empty: not a map file\n");
  const std::vector<std::string> objects = checkedObjects(run.out);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_TRUE(contains(objects[0], R"("complete":false,)"));
  // The record cut through is not made up from what is missing.
  EXPECT_TRUE(contains(objects[0], R"("player":16,"value":10,"extra":0,"amount":25000}],)"));
  EXPECT_TRUE(contains(objects[0], "the section declares 16 bytes but holds 13"));
  EXPECT_TRUE(contains(objects[1], R"("type":null,)"));
  EXPECT_TRUE(contains(objects[1], "not a map file"));
  // The SHA-256 of no bytes.
  EXPECT_TRUE(contains(
      objects[2],
      R"("bytes":0,"modified":"2001-09-09T01:46:40Z","sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495)"
      R"(991b7852b855","complete":false,)"));
  EXPECT_TRUE(contains(objects[2], "the file is empty"));
}

TEST(KeldormapInfo, EveryMapIsReportedWhenOneCannotBeOpened) {
  ScratchDir dir;
  dir.write("a.pud", smallMap());
  dir.write("folder/b.pud", smallMap());
  const Outcome run = keldormap(dir, {"info", "missing.pud", "a.pud", "folder"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "keldormap: missing.pud: No such file or directory\n"
            "keldormap: folder: Is a directory\n");
  const std::vector<std::string> objects = checkedObjects(run.out);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0],
            unopenedObject("missing.pud", "file-unopenable", "No such file or directory"));
  EXPECT_TRUE(objects[1].starts_with(R"({"path":"a.pud","bytes":)"));
  EXPECT_EQ(objects[2], unopenedObject("folder", "file-unopenable", "Is a directory"));
}

// The schema holds every object to one shape: an object that lacks
// "complete" or "problems", or holds another code for its error, is
// refused. The objects are written by hand.
TEST(KeldormapInfo, TheSchemaHoldsEveryObjectToOneShape) {
  const std::string problem = R"({"offset":0,"section":null,"code":"file-unopenable",)"
                              R"("message":"No such file or directory"})";
  const struct {
    const char* what;
    std::string object;
    bool valid;
  } cases[] = {
      {"whole", unopenedObject("a.pud", "file-unopenable", "No such file or directory"), true},
      {"without complete and problems",
       R"({"path":"a.pud","modified":null,"error":"No such file or directory"})", false},
      {"without problems",
       R"({"path":"a.pud","modified":null,"complete":false,"error":"No such file or directory"})",
       false},
      {"complete",
       R"({"path":"a.pud","modified":null,"complete":true,"problems":[)" + problem +
           R"(],"error":"No such file or directory"})",
       false},
      {"another code", unopenedObject("a.pud", "section-cut-short", "No such file or directory"),
       false},
      {"an ended object without problems",
       R"({"path":"a.pud","bytes":4,"complete":true,"error":"out of memory"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Invocation check;
    check.program = "/usr/bin/python3";
    check.arguments = {KELDORMAP_CHECK_JSON, KELDORMAP_INFO_SCHEMA, "--lines"};
    check.input = c.object + "\n";
    const Outcome checked = runIn(".", check);
    EXPECT_EQ(checked.status, c.valid ? 0 : 1) << checked.err;
  }
}

TEST(KeldormapInfo, WalksDirectoriesInByteOrderWhateverTheJobs) {
  ScratchDir dir;
  for (const char* name : {"maps/b.pud", "maps/A.PUD", "maps/sub/c.Pud", "maps/sub/zz.pud",
                           "maps/a.pud", "maps/readme.txt", "maps/sub/x.pud.bak"}) {
    dir.write(name, smallMap());
  }
  const std::string expected = "maps/A.PUD maps/a.pud maps/b.pud maps/sub/c.Pud maps/sub/zz.pud ";
  std::string first;
  for (const char* jobs : {"1", "3", "16"}) {
    const Outcome run = keldormap(dir, {"info", "-r", "maps", "-j", jobs});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string paths;
    for (const std::string& o : checkedObjects(run.out)) {
      const std::size_t start = o.find(":\"") + 2;
      paths += o.substr(start, o.find('"', start) - start) + " ";
    }
    EXPECT_EQ(paths, expected) << "-j " << jobs;
    if (first.empty()) first = run.out;
    EXPECT_EQ(run.out, first) << "-j " << jobs;
  }
}

// The "path" of each object, as the checker prints it back.
std::vector<std::string> pathsOf(const std::vector<std::string>& objects) {
  std::vector<std::string> paths;
  for (const std::string& o : objects) {
    const std::size_t start = o.find(":\"") + 2;
    paths.push_back(o.substr(start, o.find("\",\"", start) - start));
  }
  return paths;
}

// Under -r, symbolic links are passed over (and counted with --verbose),
// or with -L followed as find -L follows them: to a map, to a folder, to
// nothing (a missing map), and back to a folder the walk is in (a loop,
// named, and not walked again).
TEST(KeldormapInfo, SymbolicLinksArePassedOverOrFollowedAndALoopIsNamed) {
  ScratchDir dir;
  dir.write("maps/a/m.pud", smallMap());
  dir.write("maps/a/b/n.pud", smallMap());
  dir.write("elsewhere/far.pud", smallMap());
  ASSERT_EQ(::symlink("..", (dir / "maps/a/b/up").c_str()), 0);
  ASSERT_EQ(::symlink("../elsewhere", (dir / "maps/there").c_str()), 0);
  ASSERT_EQ(::symlink("a/m.pud", (dir / "maps/alias.pud").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.pud", (dir / "maps/gone.pud").c_str()), 0);
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> paths;
    std::string err;
  } cases[] = {
      {{"info", "-r", "maps"}, 0, {"maps/a/b/n.pud", "maps/a/m.pud"}, ""},
      {{"info", "--verbose", "-r", "maps"},
       0,
       {"maps/a/b/n.pud", "maps/a/m.pud"},
       "keldormap: maps: 4 symbolic links passed over (-L follows them)\n"},
      {{"info", "-r", "-L", "maps"},
       2,
       {"maps/a/b/n.pud", "maps/a/b/up", "maps/a/m.pud", "maps/alias.pud", "maps/gone.pud",
        "maps/there/far.pud"},
       "keldormap: maps/a/b/up: a loop of symbolic links: it leads back to maps/a, not walked "
       "again\n"
       "keldormap: maps/gone.pud: No such file or directory\n"},
      // Nothing to pass over: no line.
      {{"info", "--verbose", "--follow", "-r", "maps/a/b/n.pud", "elsewhere"},
       0,
       {"maps/a/b/n.pud", "elsewhere/far.pud"},
       ""},
  };
  for (const auto& c : cases) {
    const Outcome run = keldormap(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(pathsOf(checkedObjects(run.out)), c.paths);
  }
}

TEST(KeldormapInfo, ListsOfPathsFollowTheOperandsInTheirOrder) {
  ScratchDir dir;
  for (const char* name : {"a.pud", "with blank.pud", "dir/b.pud", "dir/c.pud"}) {
    dir.write(name, smallMap());
  }
  dir.write("new\nline.pud", smallMap());
  dir.write("lines.txt", std::string("with blank.pud\n\nmissing.pud\n-r\n"));
  dir.write("nuls.txt", std::string("new\nline.pud\0dir\0", 17));
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::string> paths;  // as JSON writes them
    std::string err;
  };
  const std::vector<Case> cases{
      {{"info", "a.pud", "--files-from", "lines.txt"},
       "",
       {"a.pud", "with blank.pud", "", "missing.pud", "-r"},
       "keldormap: line 2 of --files-from lines.txt is an empty name: no map is named\n"
       "keldormap: missing.pud: No such file or directory\n"
       "keldormap: -r: No such file or directory\n"},
      // A name may hold a line end; a directory in a list is walked.
      {{"info", "-r", "--files0-from", "nuls.txt", "a.pud"},
       "",
       {"a.pud", "new\\nline.pud", "dir/b.pud", "dir/c.pud"},
       ""},
      {{"info", "--files0-from", "-", "--files-from", "lines.txt"},
       std::string("a.pud\0\0", 7),
       {"a.pud", "", "with blank.pud", "", "missing.pud", "-r"},
       "keldormap: name 2 of --files0-from - (standard input) is an empty name: no map is "
       "named\n"
       "keldormap: line 2 of --files-from lines.txt is an empty name: no map is named\n"
       "keldormap: missing.pud: No such file or directory\n"
       "keldormap: -r: No such file or directory\n"},
      // A last path needs no line end; an empty list names nothing.
      {{"info", "--files-from", "-"}, "a.pud", {"a.pud"}, ""},
      {{"info", "--files-from", "/dev/null"}, "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[2]);
    const Outcome run = keldormap(dir, c.arguments, c.input);
    // Every error here is a map that cannot be opened: trouble.
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(pathsOf(checkedObjects(run.out)), c.paths);
  }
  const Outcome missing = keldormap(dir, {"info", "a.pud", "--files-from", "nowhere.txt"});
  EXPECT_EQ(missing.status, 2);
  // The list is named with its option: it is no map.
  EXPECT_EQ(missing.err, "keldormap: --files-from nowhere.txt: No such file or directory\n");
  EXPECT_EQ(missing.out, "");
  const Outcome twice = keldormap(dir, {"info", "-", "--files0-from", "-"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_TRUE(twice.err.starts_with("keldormap info: standard input (-) can be read only once\n"));
}

TEST(KeldormapCatalog, TakesListsOfPathsToo) {
  ScratchDir dir;
  dir.write("one map.pud", smallMap());
  dir.write("list", std::string("one map.pud\0", 12));
  const Outcome run = keldormap(dir, {"catalog", "-o", "site", "--files0-from", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(pathsOf(checkedObjects(dir.read("site/catalog.json"))),
            std::vector<std::string>{"one map.pud"});
}

// Maps whose objects take several blocks each, some more than a map may
// hold while an earlier one is written: whatever -j, the output is each
// map's object as info writes it for that map alone, in the maps' order.
TEST(KeldormapInfo, MapsOfManyBlocksComeWholeAndInOrderWhateverTheJobs) {
  ScratchDir dir;
  std::string expected;
  for (int map = 0; map < 12; ++map) {
    std::vector<fixtures::UnitRecord> units;
    const int count = map % 4 == 1 ? 15000 : 700 + 300 * map;
    units.reserve(static_cast<std::size_t>(count));
    for (int unit = 0; unit < count; ++unit) {
      units.push_back({static_cast<std::uint16_t>(unit % 32), static_cast<std::uint16_t>(map),
                       static_cast<std::uint8_t>(unit % 50), static_cast<std::uint8_t>(unit % 8),
                       static_cast<std::uint8_t>(unit), 0});
    }
    const std::string name = "maps/m" + std::to_string(10 + map) + ".pud";
    dir.write(name, MapBuilder()
                        .section("TYPE", text("KELDOR MAP"))
                        .section("VER ", le16(17))
                        .dimensions(32, 32)
                        .tiles(std::vector<std::uint16_t>(32 * 32, 16))
                        .units(units));
    const Outcome alone = keldormap(dir, {"info", name});
    EXPECT_EQ(alone.status, 0) << alone.err;
    expected += alone.out;
  }
  ASSERT_GT(expected.size(), std::size_t{3} << 20);
  for (const char* jobs : {"1", "3", "16"}) {
    const Outcome run = keldormap(dir, {"info", "-r", "maps", "-j", jobs});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == expected)
        << "-j " << jobs << ": " << run.out.size() << " bytes, not " << expected.size();
  }
}

// A part of a member chosen where the map has none of the member: null, as
// the whole member would be, in JSON; an empty cell in a table.
TEST(KeldormapInfo, ChosenPartsOfAMissingMemberAreNullOrEmpty) {
  ScratchDir dir;
  dir.write("bare.pud", MapBuilder().section("TYPE", text("KELDOR MAP")).section("VER ", le16(17)));
  const std::vector<std::string> fields = {"--fields", "path,tileset.name,size.rows,version,type"};
  std::vector<std::string> arguments = {"info", "bare.pud"};
  arguments.insert(arguments.begin() + 1, fields.begin(), fields.end());
  const Outcome json = keldormap(dir, arguments);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out,
            R"({"path":"bare.pud","type":"KELDOR MAP","version":17,"tileset":null,"size":null})"
            "\n");
  arguments.insert(arguments.begin() + 1, {"--format", "csv"});
  const Outcome table = keldormap(dir, arguments);
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            "path,tileset.name,size.rows,version,type,error\r\n"
            "bare.pud,,,17,KELDOR MAP,\r\n");
}

TEST(KeldormapInfo, ReadsStandardInput) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  const Outcome fromFile = keldormap(dir, {"info", "small.pud"});
  const std::string bytes = dir.read("small.pud");
  const Outcome fromPipe = keldormap(dir, {"info", "-"}, bytes);
  EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
  ASSERT_EQ(checkedObjects(fromPipe.out).size(), 1u);
  std::string expected = fromFile.out;
  expected.replace(expected.find("small.pud"), 9, "-");
  // A pipe's bytes have no time of their own; a file given as standard input has its own.
  const std::string time = R"("2001-09-09T01:46:40Z")";
  EXPECT_EQ(fromPipe.out, std::string(expected).replace(expected.find(time), time.size(), "null"));
}

// Standard input is held up to a limit (1 GiB; 4 KiB in this build): a
// stream past it is refused as the map's error, without reading it all.
TEST(KeldormapInfo, StandardInputIsHeldUpToItsLimit) {
  ScratchDir dir;
  Invocation run;
  run.program = KELDORMAP_SMALL_INPUT_BINARY_PATH;
  run.arguments = {"info", "-"};
  run.input = std::string(4096, 'x');
  const Outcome atLimit = runIn(dir.path(), run);
  EXPECT_EQ(atLimit.status, 1);  // not a map, but held whole
  EXPECT_EQ(atLimit.err,
            "keldormap: -: 2 problems; the first at byte 0: 4096 bytes passed over: no section "
            "header stands here\n");

  // Within what the pipe holds, so that the run's end cannot cut off the
  // test's writing.
  run.input = std::string(60'000, '\0');
  const Outcome past = runIn(dir.path(), run);
  const std::string error =
      "more than 4 KiB: no more is held from a pipe or standard input; give the map as a file";
  EXPECT_EQ(past.status, 2);
  EXPECT_EQ(past.err, "keldormap: -: " + error + "\n");
  const std::vector<std::string> objects = checkedObjects(past.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0], unopenedObject("-", "file-unopenable", error));
}

// --pretty and --compact choose the layout; the two together say opposite
// things, a usage error of every command that takes them.
TEST(KeldormapInfo, LayoutIsChosenByOptionAndTwoOppositeOptionsAreRefused) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  const Outcome pretty = keldormap(dir, {"info", "small.pud", "--pretty"});
  EXPECT_TRUE(pretty.out.starts_with("{\n  \"path\": \"small.pud\",\n  \"bytes\": "));
  EXPECT_EQ(checkedObjects(pretty.out, false).size(), 1u);
  const Outcome compact = keldormap(dir, {"info", "--compact", "small.pud"});
  EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1);
  EXPECT_EQ(checkedObjects(compact.out, false), checkedObjects(pretty.out, false));
  for (const char* command : {"info", "dump"}) {
    SCOPED_TRACE(command);
    const Outcome both = keldormap(dir, {command, "--pretty", "small.pud", "--compact"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "keldormap " + std::string(command) +
                            ": --pretty and --compact say opposite things: give one of them\n"
                            "Try 'keldormap " +
                            command + " --help' for more information.\n");
    EXPECT_EQ(both.out, "");
  }
}

TEST(KeldormapInfo, OutputFileIsReplacedOnlyWhenComplete) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  dir.write("out.json", std::string("old"));
  ASSERT_EQ(::chmod((dir / "out.json").c_str(), 0640), 0);
  const Outcome run = keldormap(dir, {"info", "-o", "out.json", "small.pud"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(checkedObjects(dir.read("out.json")).size(), 1u);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "out.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.json", "small.pud"}));

  const Outcome nowhere = keldormap(dir, {"info", "small.pud", "-o", "no/such/dir/out.json"});
  EXPECT_EQ(nowhere.status, 2);
  // The folder is what is at fault, and is named.
  EXPECT_EQ(nowhere.err,
            "keldormap: no/such/dir: No such file or directory (the folder of "
            "no/such/dir/out.json)\n");
  EXPECT_EQ(nowhere.out, "");
}

TEST(KeldormapInfo, AnOutputThatWouldReplaceAMapIsRefused) {
  ScratchDir dir;
  dir.write("maps/small.pud", smallMap());
  const std::string before = dir.read("maps/small.pud");
  const Outcome info = keldormap(dir, {"info", "-r", "maps", "-o", "./maps/../maps/small.pud"});
  EXPECT_EQ(info.status, 2);
  EXPECT_TRUE(info.err.starts_with(
      "keldormap info: maps/small.pud is also the output ./maps/../maps/small.pud: info would "
      "write into a file it reads; give -o another FILE\n"))
      << info.err;
  const Outcome report = keldormap(dir, {"report", "maps/small.pud", "-o", "maps/small.pud"});
  EXPECT_EQ(report.status, 2);
  // Not only the first of several maps.
  dir.write("maps/other.pud", smallMap());
  const Outcome second =
      keldormap(dir, {"info", "maps/other.pud", "maps/small.pud", "-o", "maps/small.pud"});
  EXPECT_EQ(second.status, 2);
  EXPECT_TRUE(second.err.starts_with(
      "keldormap info: maps/small.pud is also the output maps/small.pud: info would write into a "
      "file it reads; give -o another FILE\n"))
      << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(dir.read("maps/small.pud"), before);
}

// A run of keldormap with the fault shim and its settings.
Outcome keldormapWithFaults(const ScratchDir& dir, std::vector<std::string> arguments,
                            std::vector<std::pair<std::string, std::string>> faults) {
  Invocation run;
  run.program = KELDORMAP_BINARY_PATH;
  run.arguments = std::move(arguments);
  run.environment = std::move(faults);
  run.environment.emplace_back("LD_PRELOAD", KELDORSCAN_FAULT_SHIM_PATH);
  // Under the address sanitizer the shim is loaded before its runtime.
  run.environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
  return runIn(dir.path(), run);
}

// The output is written whole, but the disk fails to keep it (fsync fails):
// every command says so, ends with status 2 and leaves the old file.
TEST(KeldormapOutput, AnOutputThatCannotBeKeptIsTroubleAndLeavesTheOldFile) {
  for (const char* command : {"info", "report", "picture"}) {
    SCOPED_TRACE(command);
    ScratchDir dir;
    dir.write("small.pud", smallMap());
    dir.write("out.x", std::string("old"));
    const Outcome run = keldormapWithFaults(dir, {command, "small.pud", "-o", "out.x"},
                                            {{"KELDORSCAN_FAULT_FSYNC", "1"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "keldormap: out.x: Input/output error\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("out.x"), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.x", "small.pud"}));
  }
}

// A map's page or picture that cannot be written: status 2, a line naming
// it, and the old site left as it was.
TEST(KeldormapCatalog, APageThatCannotBeWrittenLeavesTheOldSite) {
  // Each named in the site's folder, as -o gave it: its page, its picture,
  // its download.
  for (const char* files : {"*maps/*.html", "*maps/*.png", "*maps/*/*/second.pud"}) {
    SCOPED_TRACE(files);
    ScratchDir dir;
    dir.write("maps/small.pud", smallMap());
    ASSERT_EQ(keldormap(dir, {"catalog", "-o", "site", "maps/small.pud"}).status, 0);
    const std::string index = dir.read("site/index.html");
    dir.write("maps/second.pud", smallMap());
    const Outcome run =
        keldormapWithFaults(dir, {"catalog", "-o", "site", "maps/small.pud", "maps/second.pud"},
                            {{"KELDORSCAN_FAULT_FAIL_WRITES_TO", files}});
    EXPECT_EQ(run.status, 2);
    const std::size_t named = run.err.find("keldormap: site/maps/");
    ASSERT_NE(named, std::string::npos) << run.err;
    const std::string_view line(run.err.data() + named, run.err.find('\n', named) + 1 - named);
    EXPECT_TRUE(line.ends_with(": No space left on device\n")) << run.err;
    EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 2) << run.err;
    EXPECT_TRUE(contains(run.err, "the site in site is left as it was\n")) << run.err;
    EXPECT_EQ(dir.read("site/index.html"), index);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"maps", "site"}));
  }
}

// A file of the site's own that cannot be written: status 2, one line that
// names it once, in the site's folder as -o gave it, and says that the old
// site is left as it was, as it is.
TEST(KeldormapCatalog, ASiteFileThatCannotBeWrittenIsNamedOnce) {
  for (const std::string file :
       {"index.html", "rows-1.js", "catalog.css", "catalog.json", ".keldormap-catalog"}) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    dir.write("maps/small.pud", smallMap());
    ASSERT_EQ(keldormap(dir, {"catalog", "-o", "site", "maps/small.pud"}).status, 0);
    const std::string index = dir.read("site/index.html");
    // (The site's files are made by their names in its new folder: the
    // pattern names the one at its top.)
    const Outcome run = keldormapWithFaults(dir, {"catalog", "-o", "site", "maps/small.pud"},
                                            {{"KELDORSCAN_FAULT_FAIL_WRITES_TO", file}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "keldormap: site/" + file +
                           ": No space left on device: the site in site is left as it was\n");
    EXPECT_EQ(dir.read("site/index.html"), index);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"maps", "site"}));
  }
}

TEST(KeldormapInfo, AFailedOutputLeavesTheOldFile) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  dir.write("out.json", std::string("old"));
  // A file-size limit smaller than the object: the write fails.
  Invocation limited;
  limited.program = KELDORMAP_BINARY_PATH;
  limited.wrapper = {"prlimit", "--fsize=100", "--"};
  limited.arguments = {"info", "small.pud", "-o", "out.json"};
  const Outcome run = runIn(dir.path(), limited);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "keldormap: out.json: File too large\n");
  EXPECT_EQ(dir.read("out.json"), "old");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.json", "small.pud"}));

  // A device is written as it is, never replaced by a file.
  const Outcome full = keldormap(dir, {"info", "small.pud", "-o", "/dev/full"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "keldormap: /dev/full: No space left on device\n");
  struct stat status {};
  ASSERT_EQ(::stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(KeldormapInfo, NamesWithControlBytesNeverReachTheTerminalRaw) {
  ScratchDir dir;
  const std::string name = "red\x1b[31m\x9b.pud";
  const Outcome run = keldormap(dir, {"info", name});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "keldormap: red\\x1B[31m\\x9B.pud: No such file or directory\n");
  const std::vector<std::string> objects = checkedObjects(run.out);
  ASSERT_EQ(objects.size(), 1u);
  // Not UTF-8: shown with U+FFFD, the name's own bytes beside it.
  EXPECT_TRUE(
      objects[0].starts_with("{\"path\":\"red\\u001b[31m\xEF\xBF\xBD.pud\","
                             "\"pathBytes\":[114,101,100,27,91,51,49,109,155,46,112,"
                             "117,100],"))
      << objects[0];
}

struct UsageCase {
  std::vector<std::string> arguments;
  std::string error;
};

TEST(KeldormapUsage, BadUsageIsStatusTwoWithOneLineAndAPointer) {
  const std::vector<UsageCase> cases = {
      {{}, "keldormap: no command given\nTry 'keldormap --help' for more information.\n"},
      {{"frob"},
       "keldormap: unknown command 'frob'\nTry 'keldormap --help' for more information.\n"},
      {{"--frob"},
       "keldormap: unknown option '--frob'\nTry 'keldormap --help' for more information.\n"},
      {{"info"},
       "keldormap info: no map named: give a PATH, or - for standard input\n"
       "Try 'keldormap info --help' for more information.\n"},
      {{"info", "a.pud", "--frob"},
       "keldormap info: unknown option '--frob'\nTry 'keldormap info --help' for more "
       "information.\n"},
      {{"info", "a.pud", "-x"},
       "keldormap info: unknown option '-x'\nTry 'keldormap info --help' for more information.\n"},
      {{"info", "a.pud", "-j"},
       "keldormap info: option '-j' needs a value\n"
       "Try 'keldormap info --help' for more information.\n"},
      {{"info", "-j", "0", "a.pud"},
       "keldormap info: -j needs a number of maps from 1 to 1024, not '0'\n"
       "Try 'keldormap info --help' for more information.\n"},
      {{"info", "-j", "2x", "a.pud"},
       "keldormap info: -j needs a number of maps from 1 to 1024, not '2x'\n"
       "Try 'keldormap info --help' for more information.\n"},
      {{"info", "-", "-"},
       "keldormap info: standard input (-) can be read only once\n"
       "Try 'keldormap info --help' for more information.\n"},
      {{"report", "a.pud", "b.pud"},
       "keldormap report: one map at a time: give one MAP\n"
       "Try 'keldormap report --help' for more information.\n"},
  };
  ScratchDir dir;
  for (const UsageCase& c : cases) {
    const Outcome run = keldormap(dir, c.arguments);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
  }
}

TEST(KeldormapUsage, HelpAndVersionGoToStandardOutput) {
  ScratchDir dir;
  const Outcome help = keldormap(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: keldormap COMMAND [OPTIONS] ...\n"));
  EXPECT_TRUE(contains(help.out, "\n  info      write what each map holds as JSON\n"));
  const Outcome infoHelp = keldormap(dir, {"info", "x.pud", "--help"});
  EXPECT_EQ(infoHelp.status, 0);
  EXPECT_TRUE(infoHelp.out.starts_with("Usage: keldormap info [OPTIONS] PATH...\n"));
  EXPECT_TRUE(contains(infoHelp.out, "  -j, --jobs N          read N maps at a time"));
  EXPECT_EQ(keldormap(dir, {"report", "-h"}).status, 0);
  const Outcome version = keldormap(dir, {"--version"});
  EXPECT_EQ(version.out, "keldormap 1.3\n");
  for (const Outcome& run : {help, infoHelp, version}) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  }
}

// keldormap help [COMMAND] is --help by another name; anything else after
// it is a usage error.
TEST(KeldormapUsage, TheHelpCommandShowsTheHelp) {
  ScratchDir dir;
  const std::string programHelp = keldormap(dir, {"--help"}).out;
  const std::string infoHelp = keldormap(dir, {"info", "--help"}).out;
  ASSERT_TRUE(programHelp.starts_with("Usage: keldormap COMMAND"));
  ASSERT_TRUE(infoHelp.starts_with("Usage: keldormap info"));
  EXPECT_TRUE(contains(programHelp, "\n  help      show this help, or with a COMMAND its help\n"));
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"help"}, 0, programHelp, ""},
      {{"help", "--help"}, 0, programHelp, ""},
      {{"help", "info"}, 0, infoHelp, ""},
      {{"help", "nope"},
       2,
       "",
       "keldormap: help: no command 'nope'\nTry 'keldormap --help' for more information.\n"},
      {{"help", "info", "dump"},
       2,
       "",
       "keldormap: help takes one COMMAND\nTry 'keldormap --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = keldormap(dir, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// The columns a line takes on a terminal: one per UTF-8 character.
std::size_t columnsOf(const std::string& line) {
  std::size_t columns = 0;
  for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

TEST(KeldormapUsage, EveryHelpLineFitsInEightyColumns) {
  ScratchDir dir;
  const Outcome help = keldormap(dir, {"--help"});
  ASSERT_EQ(help.status, 0);
  // Every command that the program's help lists.
  std::vector<std::vector<std::string>> runs{{"--help"}};
  const std::size_t commands = help.out.find("\nCommands:\n");
  ASSERT_NE(commands, std::string::npos);
  for (std::size_t at = help.out.find('\n', commands + 1) + 1;
       at < help.out.size() && help.out.compare(at, 2, "  ") == 0;
       at = help.out.find('\n', at) + 1) {
    const std::size_t name = help.out.find_first_not_of(' ', at);
    runs.push_back({help.out.substr(name, help.out.find(' ', name) - name), "--help"});
  }
  std::vector<std::string> names;
  for (std::size_t i = 1; i < runs.size(); ++i) names.push_back(runs[i].front());
  ASSERT_EQ(names, (std::vector<std::string>{"info", "report", "picture", "catalog", "dump",
                                             "build", "new", "diff", "help"}))
      << help.out;
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.front());
    const Outcome run = keldormap(dir, arguments);
    EXPECT_EQ(run.status, 0);
    std::size_t start = 0;
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = run.out.substr(start, end - start);
      EXPECT_LE(columnsOf(line), 80u) << line;
    }
    EXPECT_EQ(start, run.out.size()) << "the help ends with a line end";
  }
}

TEST(KeldormapUsage, AValueGivenToAnOptionThatTakesNoneIsNamedAsGiven) {
  ScratchDir dir;
  for (const std::string word : {"--help=x", "--pretty=", "--recursive=yes"}) {
    const Outcome run = keldormap(dir, {"info", word, "a.pud"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "keldormap info: option '" + word +
                           "' takes no value\nTry 'keldormap info --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(KeldormapUsage, DoubleDashEndsTheOptions) {
  ScratchDir dir;
  dir.write("-j", smallMap());
  const Outcome run = keldormap(dir, {"info", "--", "-j"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(R"({"path":"-j","bytes":)"));
}

TEST(KeldormapReport, IsTheClassicReportByteForByte) {
  ScratchDir dir;
  MapBuilder cut = MapBuilder(smallMap()).cutAt(smallMap().size() - 3);
  for (const auto& [name, map] : std::vector<std::pair<std::string, MapBuilder>>{
           {"small.pud", smallMap()}, {"cut.pud", cut}}) {
    dir.write(name, map);
    Invocation classic;
    classic.arguments = {name, "classic-" + name};
    ASSERT_EQ(runIn(dir.path(), classic).status, 0);
    std::string reportName = "CLASSIC-" + name;
    for (char& c : reportName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string expected = dir.read(reportName);
    const Outcome run = keldormap(dir, {"report", name});
    EXPECT_EQ(run.out, expected) << name;
    const Outcome toFile = keldormap(dir, {"report", "-o", "copy.txt", name});
    EXPECT_EQ(dir.read("copy.txt"), expected) << name;
    EXPECT_EQ(toFile.out, "");
  }
  const Outcome sound = keldormap(dir, {"report", "small.pud"});
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.err, "");
  const Outcome damaged = keldormap(dir, {"report", "cut.pud"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err,
            "cut.pud: ERROR READING FILE cut.pud\n"
            "cut.pud: FILE STATUS IS: +4610\n"
            "keldormap: cut.pud: 1 problem, at byte 125: the section declares 16 bytes but holds "
            "13 before the end of the file\n");
}

// report's status is the map's verdict, the same as info's; the classic
// pass's read failures are shown for a damaged map only. Without a "UNIT"
// section the classic pass always ends by reading past the file's end: for
// a whole map that is no failure, and nothing is shown.
TEST(KeldormapReport, StatusAndErrorLinesAreTheVerdictOfInfo) {
  struct Case {
    const char* name;
    MapBuilder map;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"whole.pud", MapBuilder().section("TYPE", text("KELDOR MAP")).dimensions(1, 1).tiles({16}),
       0, ""},
      {"short.pud", MapBuilder().section("TYPE", text("KELDOR MAP")).section("VER ", Bytes{7}), 1,
       "short.pud: ERROR READING FILE short.pud\n"
       "short.pud: FILE STATUS IS: +4610\n"
       "keldormap: short.pud: 1 problem, at byte 18: the payload holds 1 byte of the 2 its values "
       "take\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write(c.name, c.map);
    const Outcome report = keldormap(dir, {"report", c.name, "-o", "report.txt"});
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.err, c.err);
    EXPECT_EQ(keldormap(dir, {"info", c.name}).status, c.status);
  }
}

TEST(KeldormapReport, TextIsReadableInATerminal) {
  ScratchDir dir;
  dir.write("small.pud", smallMap());
  const Outcome run = keldormap(dir, {"report", "--text", "small.pud"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("KELDOR MAP\nVERSION: 17\nCaf\xC3\xA9.\nTILESET : WASTELAND\n"))
      << run.out;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
}

TEST(KeldormapReport, MissingMapIsTrouble) {
  ScratchDir dir;
  const Outcome run = keldormap(dir, {"report", "missing.pud"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "keldormap: missing.pud: No such file or directory\n");
  EXPECT_EQ(run.out, "");
}

// A sound map of more than one read's window (1 MiB), so that every pass
// reads it from the file again, with more units than info keeps from its
// first pass.
// With `unitsFirst`, the units come before the tile map: the picture is
// then drawn in a second pass (in the usual order one pass draws it).
MapBuilder largeMap(bool unitsFirst = false) {
  std::vector<fixtures::UnitRecord> units = fixtures::randomUnitRecords(140'000, 7);
  for (fixtures::UnitRecord& unit : units) {
    unit.x %= 64;
    unit.y %= 64;
  }
  MapBuilder map;
  map.section("TYPE", text("KELDOR MAP")).dimensions(64, 64);
  if (unitsFirst) map.units(units);
  map.tiles(std::vector<std::uint16_t>(64 * 64, 112));
  if (!unitsFirst) map.units(units);
  return map;
}

// Another program truncates the map between two passes over it (the fault
// shim, at the second read of its first byte): every command finds the file
// changed and says so. Its status is that of a map with problems, but for
// the catalog, whose copy of the map cannot be made: the old site is kept.
TEST(KeldormapReading, AMapThatChangesBetweenPassesIsFoundChangedByEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {"info", "maps/big.pud"},
      {"report", "maps/big.pud"},
      {"picture", "maps/big.pud", "-o", "big.png"},
      {"catalog", "-o", "site", "maps/big.pud"},
  };
  {
    ScratchDir sound;
    sound.write("maps/big.pud", largeMap());
    ASSERT_EQ(keldormap(sound, {"info", "maps/big.pud"}).status, 0);
  }
  for (const std::vector<std::string>& arguments : commands) {
    SCOPED_TRACE(arguments.front());
    ScratchDir dir;
    dir.write("maps/big.pud", largeMap(arguments.front() == "picture"));
    const Outcome changed =
        keldormapWithFaults(dir, arguments, {{"KELDORSCAN_FAULT_TRUNCATE_AT_REREAD", "600000"}});
    EXPECT_EQ(dir.read("maps/big.pud").size(), 600000u);
    EXPECT_EQ(changed.status, arguments.front() == "catalog" ? 2 : 1);
    EXPECT_TRUE(
        contains(changed.err, "keldormap: maps/big.pud: the file changed while it was read\n"))
        << changed.err;
    if (arguments.front() == "info") {
      // The object had said the map was complete before the change was met:
      // it ends with the error.
      const std::vector<std::string> objects = checkedObjects(changed.out);
      ASSERT_EQ(objects.size(), 1u);
      EXPECT_TRUE(objects[0].ends_with(R"(,"error":"the file changed while it was read"})"))
          << objects[0].substr(objects[0].size() - 200);
    }
  }
}

// A map whose decoding asks for one block of memory no other map asks for:
// its tile row of 50,000 columns, 100,000 bytes. The fault shim makes that
// allocation fail, as when memory runs out (with a skip, in the second pass
// that info makes over its 70,000 units, once its object has begun).
MapBuilder wideMap() {
  return MapBuilder()
      .section("TYPE", text("KELDOR MAP"))
      .dimensions(1, 50'000)
      .tiles(std::vector<std::uint16_t>(50'000, 16))
      .units(std::vector<fixtures::UnitRecord>(70'000, {.x = 1, .y = 0, .type = 2}));
}

const std::vector<std::pair<std::string, std::string>> kWideRowFails = {
    {"KELDORSCAN_FAULT_MALLOC_SIZE", "100000"}};

// Memory running out while a map is handled: that map gets its error (an
// error object, a row without a page, a line), the others go on, the status
// is 2; never a broken object, a dangling link or an abort.
TEST(KeldormapMemory, RunningOutForOneMapGivesItsErrorAndTheOthersGoOn) {
  ScratchDir dir;
  dir.write("a.pud", smallMap());
  dir.write("wide.pud", wideMap());
  const std::string line = "keldormap: wide.pud: out of memory\n";

  const Outcome info = keldormapWithFaults(dir, {"info", "a.pud", "wide.pud"}, kWideRowFails);
  EXPECT_EQ(info.status, 2);
  EXPECT_EQ(info.err, line);
  std::vector<std::string> objects = checkedObjects(info.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_TRUE(objects[0].starts_with(R"({"path":"a.pud","bytes":)"));
  EXPECT_EQ(objects[1], unopenedObject("wide.pud", "out-of-memory", "out of memory"));

  std::vector<std::pair<std::string, std::string>> secondPass = kWideRowFails;
  secondPass.emplace_back("KELDORSCAN_FAULT_MALLOC_SKIP", "1");
  const Outcome begun = keldormapWithFaults(dir, {"info", "wide.pud", "a.pud"}, secondPass);
  EXPECT_EQ(begun.status, 2);
  EXPECT_EQ(begun.err, line);
  objects = checkedObjects(begun.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_TRUE(objects[0].starts_with(R"({"path":"wide.pud","bytes":)")) << objects[0];
  // Ended in its units: its problems, not written yet, are the error's.
  EXPECT_TRUE(objects[0].ends_with(
      R"(,"units":[],"problems":[{"offset":0,"section":null,"code":"out-of-memory",)"
      R"("message":"out of memory"}],"error":"out of memory"})"))
      << objects[0];
  EXPECT_TRUE(objects[1].starts_with(R"({"path":"a.pud","bytes":)"));

  dir.write("report.txt", std::string("old"));
  const Outcome report =
      keldormapWithFaults(dir, {"report", "wide.pud", "-o", "report.txt"}, kWideRowFails);
  EXPECT_EQ(report.status, 2);
  EXPECT_EQ(report.err, line);
  EXPECT_EQ(dir.read("report.txt"), "old");

  const Outcome picture = keldormapWithFaults(dir, {"picture", "a.pud", "wide.pud"}, kWideRowFails);
  EXPECT_EQ(picture.status, 2);
  EXPECT_EQ(picture.err, line);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.png", "a.pud", "report.txt", "wide.pud"}));

  const Outcome catalog =
      keldormapWithFaults(dir, {"catalog", "-o", "site", "a.pud", "wide.pud"}, kWideRowFails);
  EXPECT_EQ(catalog.status, 2);
  EXPECT_EQ(catalog.err, line);
  objects = checkedObjects(dir.read("site/catalog.json"));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[1], unopenedObject("wide.pud", "out-of-memory", "out of memory"));
  // The index links to every page it has, and to none it lacks.
  const std::string index = dir.read("site/index.html");
  std::size_t links = 0;
  for (std::size_t at = index.find("<a href=\"maps/"); at != std::string::npos;
       at = index.find("<a href=\"maps/", at + 1)) {
    const std::size_t start = at + 9;
    const std::string page = index.substr(start, index.find('"', start) - start);
    EXPECT_TRUE(std::filesystem::exists(dir / ("site/" + page))) << page;
    ++links;
  }
  EXPECT_EQ(links, 1u);
}

}  // namespace
}  // namespace keldorscan::e2e
