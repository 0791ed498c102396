// The harness's own promise: a run that changes a map file in its directory
// fails the test that made it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;
using fixtures::text;

TEST(Harness, NoticesARunThatChangesAMapFile) {
  ScratchDir dir;
  dir.write("MAP.PUD", MapBuilder().raw(text("bytes")));
  // The same bytes, a new modification time.
  EXPECT_NONFATAL_FAILURE(
      runIn(dir.path(), Invocation{.arguments = {"MAP.PUD"}, .program = "touch"}),
      "modification time of the map file MAP.PUD");
  EXPECT_NONFATAL_FAILURE(
      runIn(dir.path(), Invocation{.arguments = {"-c", "printf x >> MAP.PUD"}, .program = "sh"}),
      "bytes of the map file MAP.PUD");
}

}  // namespace
}  // namespace keldorscan::e2e
