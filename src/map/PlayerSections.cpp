#include "map/PlayerSections.hpp"

#include "map/SectionContext.hpp"

namespace keldorscan {

namespace {

// The payloads of the player sections, one entry per player from player 1:
//
//   "SIDE"  8 entries of 1 byte: race code
//   "OWNR" 16 entries of 1 byte: controller code of players 1 to 8; the
//          eight after them are read and not used
//   "AIPL"  8 entries of 1 byte: AI code
//   "SGLD"  8 entries of 2 bytes, unsigned little-endian: gold
//   "SLBR"  8 entries of 2 bytes, unsigned little-endian: lumber
//   "SOIL"  8 entries of 2 bytes, unsigned little-endian: oil
//
// The length field is read and not used; whatever follows the entries is
// left to the search for the next known tag.
struct PlayerSectionLayout {
  std::uint8_t entrySize;
  std::uint8_t entriesRead;
};

constexpr PlayerSectionLayout layoutOf(PlayerField field) {
  switch (field) {
    case PlayerField::kRace:
    case PlayerField::kAi:
      return {1, 8};
    case PlayerField::kController:
      return {1, 16};
    case PlayerField::kGold:
    case PlayerField::kLumber:
    case PlayerField::kOil:
      return {2, 8};
  }
  return {1, 8};
}

// Codes hold two decimal digits: a byte of 100 or more keeps its value
// modulo 100.
std::uint8_t codeOf(std::uint8_t byte) {
  return static_cast<std::uint8_t>(byte % 100);
}

void store(PlayerEntry& entry, PlayerField field, const SectionReader& reader) {
  switch (field) {
    case PlayerField::kRace:
      entry.race = codeOf(reader.bufferByte(0));
      break;
    case PlayerField::kController:
      entry.controller = codeOf(reader.bufferByte(0));
      break;
    case PlayerField::kAi:
      entry.ai = codeOf(reader.bufferByte(0));
      break;
    case PlayerField::kGold:
      entry.gold = reader.bufferWord(0);
      break;
    case PlayerField::kLumber:
      entry.lumber = reader.bufferWord(0);
      break;
    case PlayerField::kOil:
      entry.oil = reader.bufferWord(0);
      break;
  }
}

}  // namespace

void handlePlayerSection(SectionContext& context, PlayerField field) {
  SectionReader& reader = context.reader;
  const PlayerSectionLayout layout = layoutOf(field);
  reader.readSectionHeader();
  // The buffer is cleared only here, not between entries: an entry whose
  // read fails takes what the buffer still holds, the bytes that arrived
  // followed by those of the entry before (blanks for the first entry).
  for (std::size_t entry = 0; entry < layout.entriesRead; ++entry) {
    reader.readAt(layout.entrySize);
    if (entry < kPlayerCount) store(context.players[entry], field, reader);
    reader.advance(layout.entrySize);
  }
}

}  // namespace keldorscan
