#pragma once

// Runs of the program on one map file, for the tests of the player block
// and the unit listing.
#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {

struct MapRun {
  Outcome outcome;
  std::string report;
};

// Runs `run` (its arguments replaced by "map.pud out.txt") on `map` in a
// fresh directory and keeps the report.
inline MapRun runOnMap(const fixtures::MapBuilder& map, Invocation run = {}) {
  ScratchDir dir;
  dir.write("map.pud", map);
  run.arguments = {"map.pud", "out.txt"};
  MapRun result{runIn(dir.path(), run), ""};
  result.report = dir.read("OUT.TXT");
  return result;
}

// The console of a completed run on "map.pud" with `failedReads` read
// failures reported.
inline std::string completedConsole(int failedReads = 0) {
  std::string failures;
  for (int i = 0; i < failedReads; ++i) failures += readFailure("map.pud");
  return bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
         "OUTPUT FILE: " + field("out.txt") + "\n \n" + failures +
         "COMPLETED. PRESS ENTER TO EXIT\n";
}

inline const std::string kPlayerHeading = "PLAYER  RACE   GOLD    LUMBER  OIL     CONTROLER  AI";

// Expects a completed run without read failures whose report is `lines`
// followed by the summary.
inline void expectReport(const MapRun& run, const std::vector<std::string>& lines,
                         unsigned long long gold = 0, unsigned long long oil = 0) {
  EXPECT_EQ(run.outcome.out, completedConsole());
  EXPECT_EQ(run.outcome.err, "");
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_EQ(run.report, reportLines(lines) + summaryLines(0, gold, oil));
}

}  // namespace keldorscan::e2e
