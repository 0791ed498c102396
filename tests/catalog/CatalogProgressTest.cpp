/*
 * Checks the text and timing of the catalog's progress line. Times are passed in as offsets from a
 * fixed start, so rates and pauses come out the same on every run without waiting. A callback
 * appends whatever is written to a string, which lets the tests compare carriage returns and
 * blanks exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "keldormap/catalog/CatalogProgress.hpp"

namespace keldorscan::keldormap {
namespace {

using Clock = CatalogProgress::Clock;
using std::chrono::milliseconds;

// With no time elapsed the rate is left out; 1,200 maps in half a second make 2,400.
TEST(CatalogProgress, LineCountsMapsAndTheirRate) {
  EXPECT_EQ(CatalogProgress::line(0, 1, Clock::duration::zero()), "catalog: 0 of 1 map");
  EXPECT_EQ(CatalogProgress::line(1200, 10'000, milliseconds(500)),
            "catalog: 1,200 of 10,000 maps, 2,400 maps/s");
}

TEST(CatalogProgress, RewritesItsLineAtMostTenTimesASecondAndEndsIt) {
  std::string shown;
  const Clock::time_point start{};
  CatalogProgress progress(
      12'000, [&shown](std::string_view text) { shown += text; }, start);
  // 11,000 maps in the first 50 ms: nothing yet, not a write per map.
  for (int map = 0; map < 11'000; ++map) {
    progress.mapDone(start + milliseconds(50));
  }
  EXPECT_EQ(shown, "");
  progress.mapDone(start + milliseconds(100));
  EXPECT_EQ(shown, "\rcatalog: 11,001 of 12,000 maps, 110,010 maps/s");
  shown.clear();
  // A shorter line covers the end of the longer one with blanks.
  progress.finish(start + milliseconds(2000));
  // 11,001 maps in 2 s are 5,500 rounded down, two characters shorter than 110,010, hence two
  // blanks.
  EXPECT_EQ(shown, "\rcatalog: 11,001 of 12,000 maps, 5,500 maps/s  \n");
  // A second finish writes nothing.
  progress.finish(start + milliseconds(3000));
  EXPECT_EQ(shown, "\rcatalog: 11,001 of 12,000 maps, 5,500 maps/s  \n");
}

TEST(CatalogProgress, MessagesTakeTheLineAndTheProgressComesBackUnderThem) {
  std::string shown;
  const Clock::time_point start{};
  CatalogProgress progress(
      3, [&shown](std::string_view text) { shown += text; }, start);
  progress.mapDone(start + milliseconds(500));
  shown.clear();
  progress.message("keldormap: b.pud: No such file or directory\n", start + milliseconds(600));
  // The 30 blanks wipe the line shown at 500 ms, which is 30 characters long.
  EXPECT_EQ(shown, "\r" + std::string(30, ' ') + "\rkeldormap: b.pud: No such file or directory\n" +
                       "\rcatalog: 1 of 3 maps, 1 maps/s");
  shown.clear();
  progress.finish(start + milliseconds(1000));
  progress.message("after the end\n", start + milliseconds(1100));
  EXPECT_EQ(shown, "\rcatalog: 1 of 3 maps, 1 maps/s\nafter the end\n");
}

}  // namespace
}  // namespace keldorscan::keldormap
