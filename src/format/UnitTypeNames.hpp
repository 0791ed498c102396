#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/MapFormat.hpp"

namespace keldorscan {

// Width of a unit type's name in the unit listing.
inline constexpr std::size_t kUnitTypeNameWidth = 20;

// The 20-character name of a unit type code: the table entry for codes 0 to
// 103, padded with blanks; for 104 to 255 the code's two low-order digits
// (a blank in place of a leading zero) and 18 blanks.
std::string_view unitTypeName(std::uint8_t code);

// The rank of a code's name among the distinct names in byte order (equal
// names share a rank), and a code whose name has a given rank.
std::uint8_t unitTypeNameRank(std::uint8_t code);
std::uint8_t unitTypeWithNameRank(std::uint8_t rank);

// The name of a unit type code as the table gives it, without padding; none
// for the codes whose entry is a placeholder and for 104 to 255.
std::optional<std::string_view> knownUnitTypeName(std::uint8_t code);

}  // namespace keldorscan
