#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldorscan {

// Width of a unit type's name in the unit listing.
inline constexpr std::size_t kUnitTypeNameWidth = 20;

// The two types whose value byte is a resource amount.
inline constexpr std::uint8_t kGoldMineType = 92;
inline constexpr std::uint8_t kOilPatchType = 93;

// The 20-character name of a unit type code: the table entry for codes 0 to
// 103, padded with blanks; for 104 to 255 the code's two low-order digits
// (a blank in place of a leading zero) and 18 blanks.
std::string_view unitTypeName(std::uint8_t code);

}  // namespace keldorscan
