#pragma once

// What the tests of the player block and the unit listing expect of a run.
#include <string>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {

// The console of a completed run on "map.pud" with `failedReads` read
// failures reported.
inline std::string completedConsole(int failedReads = 0) {
  std::string failures;
  for (int i = 0; i < failedReads; ++i) failures += readFailure("map.pud");
  return consoleOfMapRun(failures);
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
