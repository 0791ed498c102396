#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace keldorscan {

// A code of the format that has a meaning: the text the classic report
// prints for it and the name it has in data (lower case, words joined by
// hyphens). Codes not in a table have no meaning of their own.
struct CodeNames {
  std::uint16_t code;
  std::string_view reportText;
  std::string_view dataName;
};

// "ERA ": the terrain tileset.
inline constexpr std::array kTilesetCodes{
    CodeNames{0, "FOREST", "forest"},
    CodeNames{1, "WINTER", "winter"},
    CodeNames{2, "WASTELAND", "wasteland"},
};

// "SIDE": a player's race.
inline constexpr std::array kRaceCodes{
    CodeNames{0, "HUMAN", "human"},
    CodeNames{1, "ORC", "orc"},
};

// "OWNR": who controls a player. The classic report lists the players with
// these controllers only.
inline constexpr std::array kControllerCodes{
    CodeNames{4, "COMPUTER", "computer"},
    CodeNames{5, "HUMAN", "person"},
    CodeNames{6, "RESCUE P", "rescue-passive"},
    CodeNames{7, "RESCUE A", "rescue-active"},
};

// "AIPL": how a computer player plays.
inline constexpr std::array kAiCodes{
    CodeNames{0, "LAND ATTACK", "land-attack"},
    CodeNames{1, "PASSIVE", "passive"},
    CodeNames{25, "SEA ATTACK", "sea-attack"},
    CodeNames{26, "AIR ATTACK", "air-attack"},
};

// The entry of `code` in `table`; null when the code has none.
constexpr const CodeNames* findCode(std::span<const CodeNames> table, std::uint16_t code) {
  for (const CodeNames& entry : table) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace keldorscan
