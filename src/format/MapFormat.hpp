#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The facts of the map file format that every reader of it shares: the
// section tags, the layout of their payloads and of a unit record. Both the
// classic report's handlers and the map decoder take them from here.
namespace keldorscan {

// A four-byte section tag, compared byte for byte.
using Tag = std::array<char, 4>;

constexpr Tag makeTag(std::string_view text) {
  return {text[0], text[1], text[2], text[3]};
}

// Every field of the format is built from bytes as below and laid out
// into bytes by its twin beside it: readers decode with the one, build
// encodes with the other, so that the two directions cannot disagree.

// An unsigned little-endian 16-bit number.
constexpr std::uint16_t wordAt(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr void putWord(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// An unsigned little-endian 32-bit number.
constexpr std::uint32_t doubleWordAt(const std::uint8_t* bytes) {
  return wordAt(bytes) | static_cast<std::uint32_t>(wordAt(bytes + 2)) << 16;
}
constexpr void putDoubleWord(std::uint8_t* bytes, std::uint32_t value) {
  putWord(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
  putWord(bytes + 2, static_cast<std::uint16_t>(value >> 16));
}

// A section: its tag (4 bytes), its payload length (4 bytes, unsigned
// little-endian), then the payload.
inline constexpr std::size_t kSectionHeaderSize = 8;

using SectionHeaderBytes = std::array<std::uint8_t, kSectionHeaderSize>;

constexpr SectionHeaderBytes sectionHeaderBytes(const Tag& tag, std::uint32_t length) {
  SectionHeaderBytes bytes{};
  for (std::size_t n = 0; n < tag.size(); ++n) bytes[n] = static_cast<std::uint8_t>(tag[n]);
  putDoubleWord(bytes.data() + tag.size(), length);
  return bytes;
}

inline constexpr Tag kTypeTag = makeTag("TYPE");         // file type text
inline constexpr Tag kVersionTag = makeTag("VER ");      // 2 bytes: version
inline constexpr Tag kDescriptionTag = makeTag("DESC");  // free text
inline constexpr Tag kTilesetTag = makeTag("ERA ");      // 2 bytes: tileset code
inline constexpr Tag kMapSizeTag = makeTag("DIM ");      // 2 bytes rows, 2 bytes tiles per row
inline constexpr Tag kRaceTag = makeTag("SIDE");
inline constexpr Tag kControllerTag = makeTag("OWNR");
inline constexpr Tag kAiTag = makeTag("AIPL");
inline constexpr Tag kGoldTag = makeTag("SGLD");
inline constexpr Tag kLumberTag = makeTag("SLBR");
inline constexpr Tag kOilTag = makeTag("SOIL");
inline constexpr Tag kTileMapTag = makeTag("MTXM");  // rows x tiles per row, 2 bytes each
inline constexpr Tag kUnitTag = makeTag("UNIT");     // unit records

// Every tag whose payload the format defines.
inline constexpr std::array kKnownTags{
    kTypeTag, kVersionTag, kDescriptionTag, kTilesetTag, kMapSizeTag, kRaceTag, kControllerTag,
    kAiTag,   kGoldTag,    kLumberTag,      kOilTag,     kTileMapTag, kUnitTag,
};

constexpr bool isKnownTag(const Tag& tag) {
  for (const Tag& known : kKnownTags) {
    if (known == tag) return true;
  }
  return false;
}

// The "DIM " payload: bytes 0-1 the number of map rows, bytes 2-3 the tiles
// per row, each unsigned little-endian.
inline constexpr std::size_t kMapSizePayloadSize = 4;

struct MapDimensions {
  std::uint16_t rows = 0;
  std::uint16_t columns = 0;  // tiles per row
};

constexpr MapDimensions mapSizeFrom(std::span<const std::uint8_t, kMapSizePayloadSize> bytes) {
  return {wordAt(bytes.data()), wordAt(bytes.data() + 2)};
}
constexpr std::array<std::uint8_t, kMapSizePayloadSize> mapSizeBytes(const MapDimensions& size) {
  std::array<std::uint8_t, kMapSizePayloadSize> bytes{};
  putWord(bytes.data(), size.rows);
  putWord(bytes.data() + 2, size.columns);
  return bytes;
}

// A tile of "MTXM": an unsigned little-endian 16-bit tile value.
inline constexpr std::size_t kTileSize = 2;

// The player sections: one entry per player from player 1.
//
//   "SIDE"  8 entries of 1 byte: race code
//   "OWNR" 16 entries of 1 byte: controller code of players 1 to 8; the
//          eight after them are not players' entries
//   "AIPL"  8 entries of 1 byte: AI code
//   "SGLD"  8 entries of 2 bytes, unsigned little-endian: gold
//   "SLBR"  8 entries of 2 bytes, unsigned little-endian: lumber
//   "SOIL"  8 entries of 2 bytes, unsigned little-endian: oil
inline constexpr std::size_t kPlayerCount = 8;

// The field of a player's entry that a player section fills.
enum class PlayerField { kRace, kController, kAi, kGold, kLumber, kOil };

struct PlayerSectionLayout {
  Tag tag;
  PlayerField field;
  std::uint8_t entrySize;
  std::uint8_t entries;  // entries in the payload, players' or not
};

inline constexpr std::array kPlayerSections{
    PlayerSectionLayout{kRaceTag, PlayerField::kRace, 1, 8},
    PlayerSectionLayout{kControllerTag, PlayerField::kController, 1, 16},
    PlayerSectionLayout{kAiTag, PlayerField::kAi, 1, 8},
    PlayerSectionLayout{kGoldTag, PlayerField::kGold, 2, 8},
    PlayerSectionLayout{kLumberTag, PlayerField::kLumber, 2, 8},
    PlayerSectionLayout{kOilTag, PlayerField::kOil, 2, 8},
};

// A player's entry of `entrySize` bytes (1, or 2 little-endian).
constexpr std::uint16_t playerEntryAt(std::uint8_t entrySize, const std::uint8_t* entry) {
  return entrySize == 1 ? entry[0] : wordAt(entry);
}
constexpr void putPlayerEntry(std::uint8_t entrySize, std::uint8_t* entry, std::uint16_t value) {
  if (entrySize == 1) {
    entry[0] = static_cast<std::uint8_t>(value);
  } else {
    putWord(entry, value);
  }
}
// The largest value an entry of `entrySize` bytes holds.
constexpr std::uint16_t largestPlayerEntry(std::uint8_t entrySize) {
  return entrySize == 1 ? 0xFF : 0xFFFF;
}

constexpr const PlayerSectionLayout& playerSectionLayout(PlayerField field) {
  for (const PlayerSectionLayout& layout : kPlayerSections) {
    if (layout.field == field) return layout;
  }
  return kPlayerSections[0];
}

// The "UNIT" payload: records of 8 bytes, one per unit.
//
//   0  2  x, unsigned little-endian
//   2  2  y, unsigned little-endian
//   4  1  type code
//   5  1  owner (player index; listed as owner + 1)
//   6  1  value: for a gold mine or an oil patch the amount in units of 2500
//   7  1  extra
inline constexpr std::size_t kUnitRecordSize = 8;
inline constexpr std::uint64_t kAmountPerValue = 2500;

// The two types whose value byte is a resource amount.
inline constexpr std::uint8_t kGoldMineType = 92;
inline constexpr std::uint8_t kOilPatchType = 93;

constexpr bool isResourceType(std::uint8_t type) {
  return type == kGoldMineType || type == kOilPatchType;
}

// The start locations of the two races (race 0, human; race 1, orc).
inline constexpr std::uint8_t kHumanStartLocationType = 94;
inline constexpr std::uint8_t kOrcStartLocationType = 95;

constexpr bool isStartLocationType(std::uint8_t type) {
  return type == kHumanStartLocationType || type == kOrcStartLocationType;
}

// One unit record, as the file holds it.
struct UnitRecordFields {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t type = 0;
  std::uint8_t owner = 0;
  std::uint8_t value = 0;
  std::uint8_t extra = 0;
};

constexpr UnitRecordFields unitRecordFrom(std::span<const std::uint8_t, kUnitRecordSize> bytes) {
  return {
      .x = wordAt(bytes.data()),
      .y = wordAt(bytes.data() + 2),
      .type = bytes[4],
      .owner = bytes[5],
      .value = bytes[6],
      .extra = bytes[7],
  };
}
constexpr std::array<std::uint8_t, kUnitRecordSize> unitRecordBytes(const UnitRecordFields& unit) {
  std::array<std::uint8_t, kUnitRecordSize> bytes{};
  putWord(bytes.data(), unit.x);
  putWord(bytes.data() + 2, unit.y);
  bytes[4] = unit.type;
  bytes[5] = unit.owner;
  bytes[6] = unit.value;
  bytes[7] = unit.extra;
  return bytes;
}

}  // namespace keldorscan
