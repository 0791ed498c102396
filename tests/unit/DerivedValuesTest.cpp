/*
 * Checks the values worked out from a map's raw fields: player numbers, resource amounts, code
 * names and which controllers play. The cases sit at the edges of each rule, where an error by one
 * or a wrapped byte would show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "format/DerivedValues.hpp"

namespace keldorscan {
namespace {

TEST(DerivedValues, PlayerNumberIsTheIndexPlusOneAtItsBounds) {
  EXPECT_EQ(playerNumber(0), 1U);
  EXPECT_EQ(playerNumber(7), 8U);
  EXPECT_EQ(playerNumber(15), 16U);
  EXPECT_EQ(playerNumber(255), 256U);  // not 0: the sum does not wrap
}

TEST(DerivedValues, OnlyGoldMinesAndOilPatchesHoldAnAmount) {
  struct Case {
    std::uint8_t type;
    std::uint8_t value;
    std::optional<std::uint64_t> amount;
  };
  // The amount is the value times 2500, so 4 gives 10,000 and 255 gives 637,500. An empty mine
  // holds 0, which differs from holding no amount.
  const Case cases[] = {
      {92, 0, 0},               // a gold mine, empty
      {92, 1, 2500},            //
      {92, 255, 637'500},       // the largest amount
      {93, 255, 637'500},       // an oil patch
      {93, 4, 10'000},          //
      {91, 255, std::nullopt},  // the types beside them hold none
      {94, 255, std::nullopt},
      {0, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    const UnitRecordFields unit{.x = 0, .y = 0, .type = c.type, .owner = 0, .value = c.value};
    EXPECT_EQ(resourceAmount(unit), c.amount) << unsigned{c.type} << " " << unsigned{c.value};
  }
  EXPECT_EQ(resourceAmountOf(255), 637'500U);
}

TEST(DerivedValues, ACodeHasTheNameOfItsTableOrNone) {
  EXPECT_EQ(codeName(kTilesetCodes, 0), std::optional<std::string_view>("forest"));
  EXPECT_EQ(codeName(kTilesetCodes, 2), std::optional<std::string_view>("wasteland"));
  EXPECT_EQ(codeName(kTilesetCodes, 3), std::nullopt);
  EXPECT_EQ(codeName(kAiCodes, 25), std::optional<std::string_view>("sea-attack"));
  // The codes have gaps: 25 has a name and 24 has none, so a code is not a position in the table.
  EXPECT_EQ(codeName(kAiCodes, 24), std::nullopt);
  EXPECT_EQ(codeName(kControllerCodes, 5), std::optional<std::string_view>("person"));
  EXPECT_EQ(codeName(kRaceCodes, 65535), std::nullopt);
}

TEST(DerivedValues, ThePlayersInPlayHaveControllersFourToSeven) {
  // The counter is wider than a byte: a std::uint8_t would wrap to 0 and the loop would not end.
  for (unsigned controller = 0; controller < 256; ++controller) {
    EXPECT_EQ(controllerPlays(static_cast<std::uint8_t>(controller)),
              controller >= 4 && controller <= 7)
        << controller;
  }
}

}  // namespace
}  // namespace keldorscan
