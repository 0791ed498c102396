// How the map file is walked when nothing in it is a known section.
#include <gtest/gtest.h>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::le32;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;

struct WalkCase {
  const char* name;
  Bytes bytes;
  int failures;  // failed reads reported on the console
};

void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << c.name;
}

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, ReportsTheFailedReadsAndWritesTheSummary) {
  ScratchDir dir;
  dir.write("map.pud", MapBuilder().raw(GetParam().bytes));
  const Outcome outcome = runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"}});
  std::string failures;
  for (int i = 0; i < GetParam().failures; ++i) failures += readFailure("map.pud");
  EXPECT_EQ(outcome.out, bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
                             "OUTPUT FILE: " + field("out.txt") + "\n \n" + failures +
                             "COMPLETED. PRESS ENTER TO EXIT\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), summaryLines());
}

INSTANTIATE_TEST_SUITE_P(Files, Walk,
                         ::testing::Values(WalkCase{"Empty", {}, 2},
                                           WalkCase{"OneByte", text("U"), 2},
                                           WalkCase{"ThreeBytes", text("UNI"), 2},
                                           WalkCase{"FourBytes", text("XXXX"), 1},
                                           WalkCase{"LowerCaseTags", text("unitdesc mtxmtype"), 1},
                                           WalkCase{"ZeroBytes", repeat(0, 100000), 1},
                                           WalkCase{"ManyWindows", repeat('S', 3 << 20), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where known sections are found: at any offset, also inside the payload of
// a section that is not known, only when all four bytes match.
struct FindCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> lines;  // the report before the summary
  int failures;
};

void PrintTo(const FindCase& c, std::ostream* out) {
  *out << c.name;
}

class Find : public ::testing::TestWithParam<FindCase> {};

TEST_P(Find, HandlesTheSectionsFoundAndReportsEachFailedRead) {
  ScratchDir dir;
  dir.write("map.pud", MapBuilder().raw(GetParam().bytes));
  const Outcome outcome = runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"}});
  std::string failures;
  for (int i = 0; i < GetParam().failures; ++i) failures += readFailure("map.pud");
  EXPECT_EQ(outcome.out, bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
                             "OUTPUT FILE: " + field("out.txt") + "\n \n" + failures +
                             "COMPLETED. PRESS ENTER TO EXIT\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), reportLines(GetParam().lines) + summaryLines());
}

const Bytes kVersion5 = join({text("VER "), le32(2), le16(5)});

INSTANTIATE_TEST_SUITE_P(
    Files, Find,
    ::testing::Values(
        // "ABCD" is not known: its payload is searched byte by byte, and the
        // version section standing at an odd offset inside it is handled.
        FindCase{"KnownTagInsideUnknownPayload",
                 join({text("ABCD"), le32(15), text("xyz"), kVersion5, text("qq")}),
                 {"VERSION: 05"},
                 1},
        // Lower case and a three-letter tag without its blank match nothing.
        FindCase{"InexactTagsAreNotSections",
                 join({text("ver "), le32(2), le16(5), text("VER"), le32(2), le16(6)}),
                 {},
                 1},
        // The section ends where the file does: the next tag's read fails once.
        FindCase{"FileEndsJustAfterASection", kVersion5, {"VERSION: 05"}, 1},
        // Three bytes and the blank of the cleared buffer make "VER ": its
        // reads all fail, and the version comes from blanks (8224).
        FindCase{"ThreeByteFileStartsItsHandler", text("VER"), {"VERSION: 24"}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keldorscan::e2e
