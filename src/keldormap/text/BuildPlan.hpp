#pragma once

#include <array>
#include <cstdint>

#include "format/MapFormat.hpp"

namespace keldorscan::keldormap {

// What a map document's entry needs before its payload is written: for a
// section, its header and the fixed fields at the payload's start, found by
// the first reading of the document; for either kind, the bytes its payload
// takes in the map.
struct EntryPlan {
  bool gap = false;
  bool hasBulk = false;  // a text, tiles or units, before which "hex" waits
  SectionHeaderBytes header{};
  std::uint8_t fixedSize = 0;
  std::array<std::uint8_t, 2 * kPlayerCount> fixed{};
  std::uint64_t payload = 0;

  // The bytes the entry takes in the map: a section's header and payload, a
  // gap's bytes.
  std::uint64_t mapBytes() const { return gap ? payload : kSectionHeaderSize + payload; }
};

}  // namespace keldorscan::keldormap
