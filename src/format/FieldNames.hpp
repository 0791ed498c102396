#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace keldorscan {

// The names that the codes of a map's fields go by in data: what info
// shows, what dump writes and what build takes back. One table for all
// three, so that a name dump writes is the name build reads.
enum class NamedField : std::uint8_t { kTileset, kRace, kController, kAi, kUnitType };

inline constexpr std::array kNamedFields{NamedField::kTileset, NamedField::kRace,
                                         NamedField::kController, NamedField::kAi,
                                         NamedField::kUnitType};

// The field as a document and the manual page call it: "tileset", "race",
// "controller", "ai", "unit type".
std::string_view namedFieldTitle(NamedField field);

// A code and the name it goes by.
struct NamedCode {
  std::uint16_t code;
  std::string_view name;
};

// The name of `code`: its table's name (FormatCodes.hpp, UnitTypeNames.hpp)
// when it has one of its own that no other code of the field shares in any
// letter case; none otherwise, and then the code stands for itself.
std::optional<std::string_view> nameOfCode(NamedField field, std::uint16_t code);

// Every code of the field that has a name, in code order.
const std::vector<NamedCode>& namedCodes(NamedField field);

// The code a name stands for, compared in any letter case.
struct NameLookup {
  enum class Result { kFound, kUnknown, kShared };
  Result result = Result::kUnknown;
  std::uint16_t code = 0;
  // With kShared: the first two codes whose table gives them the name.
  std::array<std::uint16_t, 2> sharedBy{};
};
NameLookup codeOfName(NamedField field, std::string_view name);

// Whether two names are the same in any letter case (ASCII letters).
bool sameName(std::string_view a, std::string_view b);

// The rules above over any table of a code's names: the entries whose name
// no other code shares, and the lookup of a name.
std::vector<NamedCode> ownNames(std::span<const NamedCode> table);
NameLookup lookUpName(std::span<const NamedCode> table, std::string_view name);

}  // namespace keldorscan
