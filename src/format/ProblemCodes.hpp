#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keldorscan {

// The kinds of problem the map decoder names, each with a stable name for
// scripts: a problem's "code" in keldormap's JSON. A name, once given, is
// never changed nor given to another kind; a new kind gets a new name (and
// its entry in docs/keldormap-info.schema.json and the manual page).
enum class ProblemCode : std::uint8_t {
  kFileEmpty,         // the file has no byte
  kNotAMapFile,       // no known section anywhere in the file
  kBytesPassedOver,   // bytes that hold no plausible section header
  kHeaderCutShort,    // fewer than 8 bytes at the end, too few for a header
  kSectionCutShort,   // a declared length past the end or the next known section
  kPayloadShort,      // a payload too short for the values of its section
  kTilesWithoutSize,  // a tile map before any map size
  kTileCountWrong,    // a tile map whose length does not fit the map size
  kUnitRecordCut,     // bytes after the last whole unit record
  kUnitOutsideMap,    // units that stand outside the map
  kFileUnreadable,    // a read failed
  kFileChanged,       // the file changed while it was read
  // Named by keldormap, not the decoder, for a map it could not decode:
  kFileUnopenable,  // the file could not be opened (missing, a folder, ...)
  kOutOfMemory,     // memory ran out while the map was handled
};

inline constexpr std::array<std::string_view, 14> kProblemCodeNames{
    "file-empty",        "not-a-map-file",   "bytes-passed-over",  "header-cut-short",
    "section-cut-short", "payload-short",    "tiles-without-size", "tile-count-wrong",
    "unit-record-cut",   "unit-outside-map", "file-unreadable",    "file-changed",
    "file-unopenable",   "out-of-memory",
};

constexpr std::string_view problemCodeName(ProblemCode code) {
  return kProblemCodeNames[static_cast<std::size_t>(code)];
}

}  // namespace keldorscan
