/*
 * Checks two lookups from a unit's type code to its name. The first gives text for each code
 * tried, blank-padded on the right to 20 columns, and the second gives the bare name, or nothing
 * for placeholder entries and for codes above 103.
 */
#include <gtest/gtest.h>

#include <string>

#include "format/UnitTypeNames.hpp"

namespace keldorscan {
namespace {

std::string padded(const std::string& text) {
  // The text must have at most 20 characters: the subtraction is unsigned, so 21 would wrap to a
  // huge count and the string constructor would throw.
  return text + std::string(20 - text.size(), ' ');
}

TEST(UnitTypeNames, NamesAreBlankPaddedToTwentyColumns) {
  const struct {
    // An int, since a std::uint8_t would be streamed into the trace as a character.
    int code;
    const char* name;
  } cases[] = {
      {0, "Footman"},
      {103, "Wall"},
      {45, "Dragon Eye of Kilrog"},
      {81, "Temple of the Damned"},
      {94, "Human Start Location"},
      {40, "Gnomish Flying Mach"},
      {20, "20 ?????"},
      {54, "54 ?????"},
      {91, "Fortess"},
      {92, "Gold Mine"},
      {93, "Oil Patch"},
      {33, "Ogre Juggernaught"},
      {104, " 4"},
      {110, "10"},
      {199, "99"},
      {200, " 0"},
      {255, "55"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(unitTypeName(static_cast<std::uint8_t>(c.code)), padded(c.name));
  }
}

TEST(UnitTypeNames, PlaceholdersHoldTheirOwnCode) {
  for (const int code : {20, 21, 22, 23, 24, 25, 34, 35, 36, 37, 44, 46, 47, 48, 54}) {
    EXPECT_EQ(unitTypeName(static_cast<std::uint8_t>(code)),
              padded(std::to_string(code) + " ?????"));
  }
}

TEST(UnitTypeNames, CodesAboveTheTableShowTheirTwoLowDigits) {
  // The counter is an int because a std::uint8_t wraps from 255 to 0 and the loop would not end.
  for (int code = 104; code <= 255; ++code) {
    const int low = code % 100;
    // The tens digit is blank when zero: 104 gives " 4", 200 gives " 0" and 255 gives "55".
    const std::string digits =
        (low < 10 ? " " : std::to_string(low / 10)) + std::to_string(low % 10);
    EXPECT_EQ(unitTypeName(static_cast<std::uint8_t>(code)), padded(digits)) << code;
  }
}

TEST(KnownUnitTypeName, IsTheTableNameOrNone) {
  EXPECT_EQ(knownUnitTypeName(0), "Footman");
  EXPECT_EQ(knownUnitTypeName(92), "Gold Mine");
  EXPECT_EQ(knownUnitTypeName(103), "Wall");
  EXPECT_EQ(knownUnitTypeName(20), std::nullopt);  // a placeholder entry
  EXPECT_EQ(knownUnitTypeName(54), std::nullopt);
  EXPECT_EQ(knownUnitTypeName(104), std::nullopt);
  EXPECT_EQ(knownUnitTypeName(255), std::nullopt);
}

}  // namespace
}  // namespace keldorscan
