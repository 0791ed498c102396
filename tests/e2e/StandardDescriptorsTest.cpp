// The program started with some of its standard descriptors closed, as a
// cron job or a careless wrapper starts it: no file it opens may take their
// numbers, so the run is the run with /dev/null in their place, and the map
// file keeps its bytes (which the harness checks after every run).
#include <gtest/gtest.h>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;

// A 32 x 32 map whose tile map ends at once: every tile read fails, and each
// failure is a console line, so that much is written to standard output.
MapBuilder mapWithFailingReads() {
  return MapBuilder().dimensions(32, 32).sectionWithLength("MTXM", 2 * 32 * 32, {});
}

struct ClosedDescriptors {
  const char* name;
  const char* closed;      // the shell redirections that close them
  const char* devNull;     // the same descriptors on /dev/null instead
  const char* outputName;  // the report
  int status;              // of both runs
};

void PrintTo(const ClosedDescriptors& c, std::ostream* out) {
  *out << c.name;
}

class StartedWith : public ::testing::TestWithParam<ClosedDescriptors> {
 protected:
  struct Run {
    Outcome outcome;
    std::vector<std::string> entries;
    std::string report;
  };

  // Runs the program on map.pud in a fresh directory, through a shell that
  // applies `redirections` to it alone.
  static Run runWith(const std::string& redirections, const std::string& outputName) {
    ScratchDir dir;
    dir.write("map.pud", mapWithFailingReads());
    Run run;
    run.outcome =
        runIn(dir.path(), Invocation{.arguments = {"map.pud", outputName},
                                     .wrapper = {"sh", "-c", "exec \"$@\" " + redirections, "sh"}});
    run.entries = dir.entries();
    if (dir.exists("OUT.TXT")) run.report = dir.read("OUT.TXT");
    return run;
  }
};

TEST_P(StartedWith, RunsAsWithDevNullInTheirPlace) {
  const ClosedDescriptors& c = GetParam();
  const Run expected = runWith(c.devNull, c.outputName);
  const Run closed = runWith(c.closed, c.outputName);
  ASSERT_EQ(expected.outcome.status, c.status) << expected.outcome.err;
  if (c.status == 0) {
    EXPECT_NE(expected.report.find("MAP SIZE: 032 x 032"), std::string::npos);
  }
  EXPECT_EQ(closed.outcome.status, expected.outcome.status);
  EXPECT_EQ(closed.outcome.out, expected.outcome.out);
  EXPECT_EQ(closed.outcome.err, expected.outcome.err);
  EXPECT_EQ(closed.entries, expected.entries);
  EXPECT_EQ(closed.report, expected.report);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StartedWith,
                         ::testing::Values(
                             // The map would take descriptor 1 and be written with the console.
                             ClosedDescriptors{"OutputClosed", ">&-", ">/dev/null", "out.txt", 0},
                             // The map would take 0, the report 1, and the console land in it.
                             ClosedDescriptors{"InputAndOutputClosed", "<&- >&-",
                                               "</dev/null >/dev/null", "out.txt", 0},
                             // The map would take 2, where the fatal stop's message goes: the
                             // report cannot be made in a missing directory.
                             ClosedDescriptors{"ErrorOutputClosedAtAFatalStop", "2>&-",
                                               "2>/dev/null", "missing/out.txt", 32},
                             ClosedDescriptors{"AllThreeClosed", "<&- >&- 2>&-",
                                               "</dev/null >/dev/null 2>/dev/null", "out.txt", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keldorscan::e2e
