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
  EXPECT_EQ(checked.status, 0) << checked.err << "\nin:\n" << document;
}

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
  const Outcome built = keldormap(dir, {"build", "-o", "again.pud", "damaged.json"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out + built.err, "");
  EXPECT_EQ(dir.read("again.pud"), dir.read("damaged.pud"));
  const Outcome piped = keldormap(dir, {"build", "-"}, dumped.out);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, dir.read("damaged.pud"));
  // And a map from standard input, dumped.
  EXPECT_EQ(keldormap(dir, {"dump", "-"}, dir.read("damaged.pud")).out, dumped.out);
}

TEST(KeldormapBuild, AHandWrittenDocumentMakesAMapThatInfoAndKeldorscanReadWhole) {
  ScratchDir dir;
  dir.write("new-map.json", sourceFile("new-map.json"));
  const Outcome built = keldormap(dir, {"build", "-o", "new.pud", "new-map.json"});
  ASSERT_EQ(built.status, 0) << built.err;
  expectValidDocument(sourceFile("new-map.json"));

  const Outcome info = keldormap(dir, {"info", "new.pud"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.err, "");
  EXPECT_NE(info.out.find(R"("complete":true,)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(R"("problems":[])"), std::string::npos) << info.out;

  const Outcome report = run(dir, keldorscanBinary(), {"new.pud", "new-report.txt"});
  EXPECT_EQ(report.status, 0) << report.err;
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
  EXPECT_EQ(broken.err, "keldormap: -: line 2, column 4: Missing a name for object member.\n");
  EXPECT_FALSE(dir.exists("new.pud"));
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
  // The empty document of no section is the empty file.
  const Outcome empty = keldormap(dir, {"build", "map.json"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
}

}  // namespace
}  // namespace keldorscan::e2e
