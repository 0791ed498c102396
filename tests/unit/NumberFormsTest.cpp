/*
 * Checks, against literal strings, how numbers are fitted into fixed-width decimal fields and how
 * file status codes are shown with a sign and four digits.
 */
#include <gtest/gtest.h>

#include "common/FileStatus.hpp"
#include "common/NumberForms.hpp"

namespace keldorscan {
namespace {

struct NumberCase {
  std::uint64_t value;
  std::size_t width;
  const char* zeroPadded;
  const char* blankPadded;
};

TEST(NumberForms, ShowLowOrderDigitsInTheirField) {
  // A value too wide for its field loses its high digits, and blanks replace the zeros leading
  // what is left, except the last digit: 100 in width 2 leaves 00, blank-padded to " 0".
  const NumberCase cases[] = {
      {0, 1, "0", "0"},
      {0, 3, "000", "  0"},
      {5, 2, "05", " 5"},
      {17, 2, "17", "17"},
      {1234, 2, "34", "34"},
      {256, 2, "56", "56"},
      {100, 2, "00", " 0"},
      {65535, 6, "065535", " 65535"},
      {637500, 6, "637500", "637500"},
      {12345, 4, "2345", "2345"},
      {1000, 3, "000", "  0"},
      {999'999'999'999, 12, "999999999999", "999999999999"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.width);
    EXPECT_EQ(zeroPadded(c.value, c.width), c.zeroPadded);
    EXPECT_EQ(blankPadded(c.value, c.width), c.blankPadded);
  }
}

TEST(FileStatusDisplay, ShowsSignAndFourLowOrderDigits) {
  // Both fileStatus cases show their argument plus 4592: 13 gives 4605, 65 gives 4657.
  EXPECT_EQ(formatFileStatus(fileStatus(13)), "+4605");
  EXPECT_EQ(formatFileStatus(kStatusShortRead), "+4610");
  EXPECT_EQ(formatFileStatus(kStatusReadFailed), "+4616");
  EXPECT_EQ(formatFileStatus(fileStatus(65)), "+4657");
  // Zero takes the plus sign, and the sign is not one of the four digits.
  EXPECT_EQ(formatFileStatus(0), "+0000");
  EXPECT_EQ(formatFileStatus(-7), "-0007");
}

}  // namespace
}  // namespace keldorscan
