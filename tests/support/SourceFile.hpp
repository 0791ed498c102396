#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace keldorscan::testing {

// The whole of a file of the source tree (`root`, the test's
// KELDORSCAN_SOURCE_DIR), by its path below it; a file that cannot be read
// fails the test.
inline std::string readSourceFile(const std::string& root, const std::string& name) {
  std::ifstream file(root + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace keldorscan::testing
