// How the map file is walked when nothing in it is a known section.
#include <gtest/gtest.h>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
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

}  // namespace
}  // namespace keldorscan::e2e
