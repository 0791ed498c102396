#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "platform/Expected.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// A fact's value as the description gives it (MapDescription.hpp): none,
// a number, a text, a flag, a code with its name, or a map size.
using FactValue =
    std::variant<std::monostate, std::uint64_t, std::string, bool, CodeFact, MapDimensions>;

// Whether two values say the same: a code by its code alone, since its
// name follows from it.
bool sameFact(const FactValue& a, const FactValue& b);

// A header field (player 0) or a player's field whose value differs.
struct FactChange {
  unsigned player = 0;     // the player's number, 1 to 8; 0 for the header
  std::string_view field;  // as info names it: "version", "race", ...
  FactValue before;
  FactValue after;
};

// How an entry of one map (a unit, a section) stands in the other: moved
// and changed (both in both maps), removed (in the old one only) or added
// (in the new one only).
enum class EntryChange { kMoved, kChanged, kRemoved, kAdded };

template <typename Entry>
struct EntryDifference {
  EntryChange change = EntryChange::kChanged;
  Entry before{};  // all but kAdded
  Entry after{};   // all but kRemoved
};

// Units are matched in three steps, each among the units the steps before
// left unmatched:
//  1. a unit with every field the same is the same unit;
//  2. one with the same player, type and position is a unit kChanged (its
//     value or extra byte);
//  3. one with the same player and type is a unit kMoved (and maybe
//     changed).
// In steps 2 and 3, the first unmatched unit of a player and type (and
// position) in the old map's order is matched with the first such in the
// new map's, the second with the second, and so on: the order an edit of
// the map document keeps. The units left are kRemoved from the old map and
// kAdded in the new one.
using UnitDifference = EntryDifference<UnitRecordFields>;

// The tiles that differ: a place (row, column) held by one map's tile map
// and not the other's counts, as does one whose tile value differs.
struct TileDifference {
  std::uint64_t changed = 0;
  std::uint32_t firstRow = 0;
  std::uint32_t lastRow = 0;
  std::uint32_t firstColumn = 0;
  std::uint32_t lastColumn = 0;
};

// A section that the decoder does not decode (an unknown tag): the n-th
// section of a tag in one map is matched with the n-th of that tag in the
// other, and a matched pair is kChanged when their lengths or payload bytes
// differ; none is kMoved. Each side points into its map's unknowns (null
// where the map has none): a map of a million sections is told without a
// copy of each.
using SectionDifference = EntryDifference<const SectionSpan*>;

// The files' sizes, where they differ but in none of the facts compared
// (sections in another order, bytes passed over, a text's bytes after its
// end, the controller entries after the players'): the maps are not the
// same file, though they mean the same.
struct OtherBytes {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
};

// What differs between two maps, in the order diff tells it: the header
// fields, the players (by number, each field in the order info gives
// them), the units (moved, changed, removed, added; each kind in the order
// of the map it comes from, the old one but for kAdded), the tiles, the
// sections (changed, removed, added, likewise), and other bytes.
struct MapDifferences {
  std::vector<FactChange> facts;
  std::vector<UnitDifference> units;
  std::optional<TileDifference> tiles;
  std::vector<SectionDifference> sections;
  std::optional<OtherBytes> otherBytes;

  bool none() const {
    return facts.empty() && units.empty() && !tiles && sections.empty() && !otherBytes;
  }
};

// What diff takes of one map, from one pass of the decoder: its facts, its
// units, the tiles of its last tile map and the sections it does not
// decode. (All held at once: about 8 bytes a unit, 2 a tile and 40 a
// section of an unknown tag, and the comparison's 8 more a section.)
struct MapContents {
  MapFacts facts;
  std::vector<UnitRecordFields> units;
  MapDimensions tileSize;             // of the last tile map, by the "DIM " before it
  std::vector<std::uint16_t> tiles;   // the tiles it holds, row after row
  std::vector<SectionSpan> unknowns;  // the sections of unknown tags, in file order
  // The first problem the decoder found, for the line that tells a
  // damaged map.
  std::optional<MapProblem> firstProblem;
};

// Fails where the file could not be read whole (a read failed, or the file
// changed while it was read), with the line that says so, `name` (the
// file's) first.
Expected<MapContents> readMapContents(MapFile& file, std::string_view name, std::uint64_t size);

// A map to compare: what was read of it, its file, and its name (printable)
// for the line that says it could not be read again.
struct ComparedMap {
  const MapContents& contents;
  MapFile& file;
  std::string_view name;
};

// The differences between the old map and the new one. The files are read
// again where a section's payload or the whole files must be compared;
// fails where one could not be, with the line that says so, its name
// first.
Expected<MapDifferences> compareMaps(const ComparedMap& before, const ComparedMap& after);

}  // namespace keldorscan::keldormap
