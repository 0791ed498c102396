// One verdict: the same file has the same problems in every command. info's
// "complete" and "problems", report's and picture's status and error line,
// and the catalog's catalog.json and its index's problem column are
// compared with a table written by hand, for each kind of damage that a
// command once passed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;

Outcome run(const ScratchDir& dir, std::vector<std::string> arguments, std::string program = "",
            std::string input = "") {
  Invocation invocation;
  invocation.program = program.empty() ? KELDORMAP_BINARY_PATH : std::move(program);
  invocation.arguments = std::move(arguments);
  invocation.input = std::move(input);
  return runIn(dir.path(), invocation);
}

// What Python's json module reads in JSON Lines after checking them against
// the schema: each object's "complete", then its problems' offsets,
// sections, codes and messages, a line each.
std::string problemsReadBack(const ScratchDir& dir, const std::string& lines) {
  const Outcome checked =
      run(dir, {KELDORMAP_CHECK_JSON, KELDORMAP_INFO_SCHEMA, "--lines"}, "/usr/bin/python3", lines);
  EXPECT_EQ(checked.status, 0) << checked.err;
  const Outcome read = run(dir,
                           {"-c",
                            "import json, sys\n"
                            "for line in sys.stdin:\n"
                            "    o = json.loads(line)\n"
                            "    print('complete' if o['complete'] else 'not complete')\n"
                            "    for p in o['problems']:\n"
                            "        print(p['offset'], p['section'], p['code'], p['message'])\n"},
                           "/usr/bin/python3", lines);
  EXPECT_EQ(read.status, 0) << read.err;
  return read.out;
}

struct VerdictCase {
  const char* what;
  MapBuilder map;
  // The problems as info lists them: offset, section (four characters:
  // a tag, or None), code, message.
  std::vector<std::string> problems;
  bool pictured;  // whether picture draws it (it needs a size and a tile map)
};

std::vector<VerdictCase> verdictCases() {
  const std::vector<std::uint16_t> grass(4, 0x50);
  MapBuilder outside = MapBuilder().dimensions(2, 2).tiles(grass);
  // The unit section stands at 8 + 4 + 8 + 8 = 28.
  outside.units({{.x = 1, .y = 1}, {.x = 2, .y = 0}, {.x = 0, .y = 7}});
  MapBuilder shortSize = MapBuilder().section("DIM ", Bytes{2, 0}).tiles(grass);
  MapBuilder noSize = MapBuilder().tiles(grass).units({{.x = 0, .y = 0}});
  return {
      {"sound", MapBuilder().dimensions(2, 2).tiles(grass).units({{.x = 1, .y = 1}}), {}, true},
      {"units outside the map",
       outside,
       {"28 UNIT unit-outside-map 2 units stand outside the map of 2 x 2 tiles, the first at x 2, "
        "y 0"},
       true},
      {"a \"DIM \" too short for a size",
       shortSize,
       {"0 DIM  payload-short the payload holds 2 bytes of the 4 its values take",
        "10 MTXM tiles-without-size the tile map has no map size before it: its tiles cannot be "
        "placed"},
       false},
      {"a tile map without a size",
       noSize,
       {"0 MTXM tiles-without-size the tile map has no map size before it: its tiles cannot be "
        "placed"},
       false},
  };
}

std::string expectedReadBack(const VerdictCase& c) {
  std::string text = c.problems.empty() ? "complete\n" : "not complete\n";
  for (const std::string& problem : c.problems) text += problem + "\n";
  return text;
}

// The error line that counts the map's problems, as each command ends it.
std::string countLine(const VerdictCase& c, const std::string& ending) {
  if (c.problems.empty()) return "";
  const std::size_t n = c.problems.size();
  return "keldormap: map.pud: " + std::to_string(n) + (n == 1 ? " problem" : " problems") + " " +
         ending + "\n";
}

// info's and picture's error line: the count, then the first problem.
std::string firstProblemLine(const VerdictCase& c) {
  if (c.problems.empty()) return "";
  const std::string& first = c.problems.front();
  const std::size_t offsetEnd = first.find(' ');
  const std::size_t codeEnd = first.find(' ', offsetEnd + 6);
  const std::string where =
      "at byte " + first.substr(0, offsetEnd) + ": " + first.substr(codeEnd + 1) + "\n";
  const std::size_t n = c.problems.size();
  return "keldormap: map.pud: " +
         (n == 1 ? "1 problem, " + where : std::to_string(n) + " problems; the first " + where);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Verdict, EveryCommandFindsTheSameProblems) {
  for (const VerdictCase& c : verdictCases()) {
    SCOPED_TRACE(c.what);
    const int status = c.problems.empty() ? 0 : 1;
    ScratchDir dir;
    dir.write("map.pud", c.map);

    const Outcome info = run(dir, {"info", "map.pud"});
    EXPECT_EQ(info.status, status);
    EXPECT_EQ(info.err, firstProblemLine(c));
    EXPECT_EQ(problemsReadBack(dir, info.out), expectedReadBack(c));

    const Outcome report = run(dir, {"report", "-o", "report.txt", "map.pud"});
    EXPECT_EQ(report.status, status);
    // After the classic pass's own lines for what it could not read.
    EXPECT_TRUE(report.err.ends_with(firstProblemLine(c))) << report.err;
    EXPECT_EQ(contains(report.err, "problem"), !c.problems.empty()) << report.err;

    const Outcome picture = run(dir, {"picture", "map.pud"});
    // A map without a picture to draw ends with status 1 as well.
    EXPECT_EQ(picture.status, c.pictured ? status : 1);
    // Its line counts the problems, then names the first.
    EXPECT_TRUE(picture.err.starts_with(firstProblemLine(c))) << picture.err;
    EXPECT_EQ(contains(picture.err, "problem"), !c.problems.empty()) << picture.err;

    const Outcome catalog = run(dir, {"catalog", "-o", "site", "map.pud"});
    EXPECT_EQ(catalog.status, status);
    EXPECT_EQ(catalog.err, countLine(c, "(see its page)"));
    EXPECT_EQ(problemsReadBack(dir, dir.read("site/catalog.json")), expectedReadBack(c));
    const std::string index = dir.read("site/index.html");
    EXPECT_TRUE(contains(
        index, "<td class=\"number problems\">" +
                   (c.problems.empty() ? std::string("none") : std::to_string(c.problems.size()))))
        << index;
  }
}

}  // namespace
}  // namespace keldorscan::e2e
