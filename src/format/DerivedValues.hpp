#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/FormatCodes.hpp"
#include "format/MapFormat.hpp"

namespace keldorscan {

// The values that every listing of a map derives from the fields the file
// holds, each derived here and only here: keldormap's JSON and pages and the
// classic report show the same player number, amount, name and players.

// The number a player is shown by: its index + 1, 1 to 256 (a unit's owner
// byte is an index, and so is a player's place in the player sections).
constexpr unsigned playerNumber(std::uint8_t index) {
  return index + 1u;
}

// A gold mine's or oil patch's amount from its value byte: value x 2500,
// 0 to 637,500.
constexpr std::uint64_t resourceAmountOf(std::uint8_t value) {
  return value * kAmountPerValue;
}

// The amount a unit holds, for the two types whose value is a resource
// amount; none for every other type.
constexpr std::optional<std::uint64_t> resourceAmount(const UnitRecordFields& unit) {
  if (!isResourceType(unit.type)) return std::nullopt;
  return resourceAmountOf(unit.value);
}

// The data name of a code ("forest", "land-attack", "Gold Mine") is
// nameOfCode (FieldNames.hpp).

// Whether a player with this controller plays: a computer, a person or one
// of the rescue kinds. The others are not in the game, and the classic
// report does not list them.
constexpr bool controllerPlays(std::uint8_t controller) {
  return findCode(kControllerCodes, controller) != nullptr;
}

}  // namespace keldorscan
