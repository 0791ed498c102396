#pragma once

#include <array>
#include <cstdint>

#include "format/MapFormat.hpp"

namespace keldorscan {

struct SectionContext;

// What the six player sections say about one player. Before any of them
// has been read every byte is a blank: each code is 32 and each amount 8224.
struct PlayerEntry {
  static constexpr std::uint8_t kBlankCode = 0x20;
  static constexpr std::uint16_t kBlankAmount = 0x2020;

  std::uint8_t race = kBlankCode;        // 0 to 99
  std::uint8_t controller = kBlankCode;  // 0 to 99
  std::uint8_t ai = kBlankCode;          // 0 to 99
  std::uint16_t gold = kBlankAmount;
  std::uint16_t lumber = kBlankAmount;
  std::uint16_t oil = kBlankAmount;
};

// Players 1 to 8, in that order; held for the whole run.
using PlayerTable = std::array<PlayerEntry, kPlayerCount>;

// Reads a player section into its field of the player table; writes nothing.
void handlePlayerSection(SectionContext& context, PlayerField field);

// The handler of one player section, for the dispatch table.
template <PlayerField field>
void handlePlayerSectionOf(SectionContext& context) {
  handlePlayerSection(context, field);
}

}  // namespace keldorscan
