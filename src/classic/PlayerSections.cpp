#include "classic/PlayerSections.hpp"

#include "classic/SectionContext.hpp"

namespace keldorscan {

namespace {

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
  // The payloads are laid out in MapFormat.hpp. The length field is read and
  // not used; whatever follows the entries is left to the search for the
  // next known tag.
  const PlayerSectionLayout& layout = playerSectionLayout(field);
  reader.readSectionHeader();
  // The header leaves the buffer blank and the entries keep what is stale:
  // an entry whose read fails takes what the buffer still holds, the bytes
  // that arrived followed by those of the entry before (blanks for the
  // first entry).
  for (std::size_t entry = 0; entry < layout.entries; ++entry) {
    reader.readBytes(layout.entrySize, BufferPolicy::kKeepStale);
    if (entry < kPlayerCount) store(context.players[entry], field, reader);
    reader.advance(layout.entrySize);
  }
}

}  // namespace keldorscan
