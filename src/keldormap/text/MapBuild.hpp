#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteSink.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// What was wrong with a map document: its faults, each "PLACE: what", the
// place as a path into the document ("sections[3].tiles[2][5]") or, for
// JSON that does not parse, "line L, column C".
struct BuildFaults {
  // Faults beyond this many are counted, not kept.
  static constexpr std::size_t kKeptFaults = 100;

  std::vector<std::string> kept;
  std::uint64_t count = 0;

  void add(std::string fault) {
    ++count;
    if (kept.size() < kKeptFaults) kept.push_back(std::move(fault));
  }
};

enum class BuildOutcome {
  kWritten,
  kInvalid,       // the document is not valid: see the faults; nothing was written
  kChanged,       // the document changed between its two readings
  kUnreadable,    // the document could not be read to its end
  kOutputFailed,  // the output took no more bytes
};

// A map of up to this many bytes is made in memory as the document is
// checked, and written when the check is done; a larger one is written as
// the document is read a second time.
inline constexpr std::size_t kMapHeldWhole = std::size_t{4} << 20;

// Writes to `out` the map file that the map document (MapDocument.hpp) in
// the open `document` file of `size` bytes describes, computing every
// length the document does not state, in bounded memory. The document is
// read first to check it whole and find the lengths, so that nothing is
// written for a document that is not valid; a map of more than
// `mapHeldWhole` bytes is then written as the document is read again.
BuildOutcome buildMap(MapFile& document, std::uint64_t size, ByteSink& out, BuildFaults& faults,
                      std::size_t mapHeldWhole = kMapHeldWhole);

}  // namespace keldorscan::keldormap
