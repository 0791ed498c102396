// How the map file is walked: known sections found at any offset, everything
// else passed over, every failed read reported.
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
  std::vector<std::string> lines;  // the report before the summary
  int failures;                    // failed reads reported on the console
};

void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << c.name;
}

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, HandlesTheSectionsFoundAndReportsEachFailedRead) {
  const MapRun run = runOnMap(MapBuilder().raw(GetParam().bytes));
  std::string failures;
  for (int i = 0; i < GetParam().failures; ++i) failures += readFailure("map.pud");
  EXPECT_EQ(run.outcome.out, consoleOfMapRun(failures));
  EXPECT_EQ(run.outcome.err, "");
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_EQ(run.report, reportLines(GetParam().lines) + summaryLines());
}

const Bytes kVersion5 = join({text("VER "), le32(2), le16(5)});

INSTANTIATE_TEST_SUITE_P(
    Files, Walk,
    ::testing::Values(
        // Nothing known: the bytes are passed over to the end of the file.
        WalkCase{"Empty", {}, {}, 2}, WalkCase{"OneByte", text("U"), {}, 2},
        WalkCase{"ThreeBytes", text("UNI"), {}, 2}, WalkCase{"FourBytes", text("XXXX"), {}, 1},
        WalkCase{"LowerCaseTags", text("unitdesc mtxmtype"), {}, 1},
        WalkCase{"ZeroBytes", repeat(0, 100000), {}, 1},
        WalkCase{"ManyWindows", repeat('S', 3 << 20), {}, 1},
        // "ABCD" is not known: its payload is searched byte by byte, and the
        // version section standing at an odd offset inside it is handled.
        WalkCase{"KnownTagInsideUnknownPayload",
                 join({text("ABCD"), le32(15), text("xyz"), kVersion5, text("qq")}),
                 {"VERSION: 05"},
                 1},
        // Lower case and a three-letter tag without its blank match nothing.
        WalkCase{"InexactTagsAreNotSections",
                 join({text("ver "), le32(2), le16(5), text("VER"), le32(2), le16(6)}),
                 {},
                 1},
        // The section ends where the file does: the next tag's read fails once.
        WalkCase{"FileEndsJustAfterASection", kVersion5, {"VERSION: 05"}, 1},
        // Three bytes and the blank of the cleared buffer make "VER ": its
        // reads all fail, and the version comes from blanks (8224).
        WalkCase{"ThreeByteFileStartsItsHandler", text("VER"), {"VERSION: 24"}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keldorscan::e2e
