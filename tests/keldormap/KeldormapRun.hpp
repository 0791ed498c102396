#pragma once

// Runs of the keldormap under test, for the tests of its commands.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {

inline Outcome keldormap(const ScratchDir& dir, std::vector<std::string> arguments,
                         std::string input = "") {
  Invocation run;
  run.program = KELDORMAP_BINARY_PATH;
  run.arguments = std::move(arguments);
  run.input = std::move(input);
  return runIn(dir.path(), run);
}

// JSON Lines, parsed by Python's json and validated against `schema`,
// each value printed back on one line (tests/keldormap/check_json.py).
inline std::string checkedJsonLines(const std::string& output, const std::string& schema) {
  Invocation check;
  check.program = "/usr/bin/python3";
  check.arguments = {KELDORMAP_CHECK_JSON, schema, "--lines"};
  check.input = output;
  const Outcome checked = runIn(".", check);
  EXPECT_EQ(checked.status, 0) << checked.err << "\nin:\n" << output;
  return checked.out;
}

}  // namespace keldorscan::e2e
