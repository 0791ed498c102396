/*
 * Checks pure functions over map fields against values written out by hand: the numbers worked out
 * from raw bytes, and the tables that pair codes with names. The cases run in loops that stream
 * their inputs into the failure message, so a failing row can be told from its neighbours. Names
 * are followed both ways, from code to name and from the name back to the code, so a change that
 * breaks one direction shows up against the other.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/DerivedValues.hpp"
#include "format/FieldNames.hpp"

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
    // An amount is the value times 2,500, so 4 gives 10,000 and 255 gives 637,500. Zero and none
    // are different answers: an empty mine has an amount of 0, while a type that holds nothing has
    // no amount at all.
    std::optional<std::uint64_t> amount;
  };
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
    // The bytes are widened to unsigned because a stream prints a uint8_t as a character.
    EXPECT_EQ(resourceAmount(unit), c.amount) << unsigned{c.type} << " " << unsigned{c.value};
  }
  EXPECT_EQ(resourceAmountOf(255), 637'500U);
}

TEST(FieldNames, ACodeHasTheNameOfItsTableOrNone) {
  using Name = std::optional<std::string_view>;
  const struct {
    NamedField field;
    std::uint16_t code;
    Name name;
  } cases[] = {
      {NamedField::kTileset, 0, "forest"},
      {NamedField::kTileset, 2, "wasteland"},
      {NamedField::kTileset, 3, std::nullopt},
      {NamedField::kAi, 25, "sea-attack"},
      {NamedField::kAi, 24, std::nullopt},
      {NamedField::kController, 5, "person"},
      {NamedField::kController, 3, std::nullopt},
      {NamedField::kRace, 65535, std::nullopt},
      {NamedField::kUnitType, 92, "Gold Mine"},
      {NamedField::kUnitType, 103, "Wall"},
      // A placeholder entry, and past the table.
      {NamedField::kUnitType, 20, std::nullopt},
      {NamedField::kUnitType, 104, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nameOfCode(c.field, c.code), c.name) << c.code;
    // Back again, in any letter case.
    if (!c.name) continue;
    std::string upper(*c.name);
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& spelling : {std::string(*c.name), upper}) {
      const NameLookup lookup = codeOfName(c.field, spelling);
      EXPECT_EQ(lookup.result, NameLookup::Result::kFound) << spelling;
      EXPECT_EQ(lookup.code, c.code) << spelling;
    }
  }
  // The whole spelling must match: a trailing space is not trimmed away.
  EXPECT_EQ(codeOfName(NamedField::kUnitType, "Gold Mine ").result, NameLookup::Result::kUnknown);
  EXPECT_EQ(codeOfName(NamedField::kTileset, "").result, NameLookup::Result::kUnknown);
  // A name of another field is not one of this field.
  EXPECT_EQ(codeOfName(NamedField::kRace, "person").result, NameLookup::Result::kUnknown);
}

TEST(FieldNames, ANameTwoCodesShareNamesNeitherAndIsRefusedWithBoth) {
  const NamedCode table[] = {{1, "Keep"}, {4, "Moat"}, {7, "keep"}, {9, "Tower"}};
  // "Keep" and "keep" differ by case alone, so codes 1 and 7 both lose the name, and 4 and 9 stay
  // in table order.
  const std::vector<NamedCode> own = ownNames(table);
  ASSERT_EQ(own.size(), 2U);
  EXPECT_EQ(own[0].code, 4);
  EXPECT_EQ(own[1].code, 9);
  const NameLookup shared = lookUpName(table, "KEEP");
  EXPECT_EQ(shared.result, NameLookup::Result::kShared);
  EXPECT_EQ(shared.sharedBy, (std::array<std::uint16_t, 2>{1, 7}));
  EXPECT_EQ(lookUpName(table, "tower").code, 9);
}

TEST(FieldNames, EveryCodeWithANameOfItsOwnIsFoundByIt) {
  for (const NamedField field : kNamedFields) {
    for (const NamedCode& entry : namedCodes(field)) {
      EXPECT_EQ(codeOfName(field, entry.name).code, entry.code) << entry.name;
      EXPECT_EQ(nameOfCode(field, entry.code), entry.name);
    }
  }
  // The unit types named: 104 table entries less 15 placeholders.
  EXPECT_EQ(namedCodes(NamedField::kUnitType).size(), 89U);
}

TEST(DerivedValues, ThePlayersInPlayHaveControllersFourToSeven) {
  // The counter is wider than the byte under test: a uint8_t would wrap from 255 to 0 and the loop
  // would not end.
  for (unsigned controller = 0; controller < 256; ++controller) {
    EXPECT_EQ(controllerPlays(static_cast<std::uint8_t>(controller)),
              controller >= 4 && controller <= 7)
        << controller;
  }
}

}  // namespace
}  // namespace keldorscan
