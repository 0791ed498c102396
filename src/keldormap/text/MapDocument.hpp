#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "format/FieldNames.hpp"
#include "format/MapFormat.hpp"

// The map document: a map file as JSON that holds every byte of it, written
// by dump and read by build. Its names are given here once, for both.
//
//   {"sections": [ENTRY, ...]}
//
// The entries stand in file order. A section entry is {"tag", ["length"],
// fields..., ["hex"]}: its payload is the fields' bytes in the order of the
// section's layout, then the bytes of "hex". "length" is there when the
// length field declares other than the payload held. A gap entry,
// {"gap": HEX}, holds bytes that stand between sections. A long text or
// HEX is an array of parts (kPartBytes).
namespace keldorscan::keldormap::document {

inline constexpr std::string_view kSections = "sections";
inline constexpr std::string_view kTag = "tag";
inline constexpr std::string_view kLength = "length";
inline constexpr std::string_view kGap = "gap";
inline constexpr std::string_view kHex = "hex";
inline constexpr std::string_view kTiles = "tiles";
inline constexpr std::string_view kUnits = "units";
inline constexpr std::string_view kRows = "rows";
inline constexpr std::string_view kColumns = "columns";

// How a known section's payload stands in the document.
enum class PayloadKind {
  kText,     // "text": every byte, as a character of code page 437
  kWord,     // one 16-bit number
  kMapSize,  // "rows" and "columns"
  kPlayers,  // one entry per player: an array of at most kPlayerCount numbers
  kTiles,    // "tiles": the tile values, one array per row of the map size before
  kUnits,    // "units": one object per record
};

struct SectionFields {
  Tag tag;
  PayloadKind kind;
  // The field that holds the payload's values: "text", "version", "race",
  // ...; for the map size, "rows" (and "columns").
  std::string_view field;
  std::uint8_t entrySize = 0;  // of a player entry: 1 or 2 bytes
  // Whose names its values go by, where they have names (FieldNames.hpp):
  // dump writes a value's name, build takes the name or the number.
  std::optional<NamedField> names;
};

inline constexpr std::array kSectionFields{
    SectionFields{kTypeTag, PayloadKind::kText, "text", 0, std::nullopt},
    SectionFields{kVersionTag, PayloadKind::kWord, "version", 2, std::nullopt},
    SectionFields{kDescriptionTag, PayloadKind::kText, "text", 0, std::nullopt},
    SectionFields{kTilesetTag, PayloadKind::kWord, "tileset", 2, NamedField::kTileset},
    SectionFields{kMapSizeTag, PayloadKind::kMapSize, kRows, 2, std::nullopt},
    SectionFields{kRaceTag, PayloadKind::kPlayers, "race",
                  playerSectionLayout(PlayerField::kRace).entrySize, NamedField::kRace},
    SectionFields{kControllerTag, PayloadKind::kPlayers, "controller",
                  playerSectionLayout(PlayerField::kController).entrySize, NamedField::kController},
    SectionFields{kAiTag, PayloadKind::kPlayers, "ai",
                  playerSectionLayout(PlayerField::kAi).entrySize, NamedField::kAi},
    SectionFields{kGoldTag, PayloadKind::kPlayers, "gold",
                  playerSectionLayout(PlayerField::kGold).entrySize, std::nullopt},
    SectionFields{kLumberTag, PayloadKind::kPlayers, "lumber",
                  playerSectionLayout(PlayerField::kLumber).entrySize, std::nullopt},
    SectionFields{kOilTag, PayloadKind::kPlayers, "oil",
                  playerSectionLayout(PlayerField::kOil).entrySize, std::nullopt},
    SectionFields{kTileMapTag, PayloadKind::kTiles, kTiles, kTileSize, std::nullopt},
    SectionFields{kUnitTag, PayloadKind::kUnits, kUnits, kUnitRecordSize, std::nullopt},
};

// The fields of a known section's tag; null for any other tag.
constexpr const SectionFields* sectionFields(const Tag& tag) {
  for (const SectionFields& fields : kSectionFields) {
    if (fields.tag == tag) return &fields;
  }
  return nullptr;
}

// A unit object's keys, in the order of the record's bytes (MapFormat.hpp).
// "player" is the owner byte + 1, as info gives it; "type" a unit type's
// name or its code; a gold mine or an oil patch has "amount", as info gives
// it (value x 2500), in place of "value".
enum class UnitKey { kX, kY, kType, kPlayer, kValue, kExtra, kAmount };
inline constexpr std::array<std::string_view, 7> kUnitKeys{"x",     "y",     "type",  "player",
                                                           "value", "extra", "amount"};

// "$schema" may stand at the top of a document, beside "sections", for an
// editor to find the schema by; build passes it over.
inline constexpr std::string_view kSchemaKey = "$schema";

// What dump writes for a value that has a name: the name (the default), or
// always the number.
enum class DocumentValues { kNames, kCodes };

// A text or hexadecimal bytes of more than this many file bytes are an
// array of strings of this many bytes each (the last fewer), so that no
// string of a document is longer: build, whose reader holds a string whole,
// reads any document dump writes in bounded memory.
inline constexpr std::size_t kPartBytes = std::size_t{1} << 16;

// The longest string a document holds, in characters: a part of hex, two
// digits a byte. build refuses a longer one.
inline constexpr std::size_t kLongestString = 2 * kPartBytes;

}  // namespace keldorscan::keldormap::document
