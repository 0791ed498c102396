#pragma once

#include <array>
#include <cstdint>

namespace keldorscan {

class ReportLine;
struct SectionContext;

// At most this many record reads may fail in one "UNIT" section; after the
// last of them no further record is read.
inline constexpr unsigned kMaxFailedUnitReads = 100;

// One record of the "UNIT" section, as read.
struct UnitRecordFields {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint8_t type = 0;
  std::uint8_t owner = 0;
  std::uint8_t value = 0;
  std::uint8_t extra = 0;
};

// The order of the 256 type names, byte by byte: equal names share a rank.
// A unit line's columns 1 to 38 order as (owner + 1) % 100, then the rank of
// the name, then x % 10000, then y % 10000, which is what the sort key holds.
class UnitNameOrder {
 public:
  UnitNameOrder();
  std::uint8_t rankOf(std::uint8_t type) const { return rankOf_[type]; }
  // A type whose name has `rank`.
  std::uint8_t typeOfRank(std::uint8_t rank) const { return typeOfRank_[rank]; }

 private:
  std::array<std::uint8_t, 256> rankOf_{};
  std::array<std::uint8_t, 256> typeOfRank_{};
};

// A record as the unit sort takes it: the sort key (player number, name
// rank, x and y as the line shows them) in bits 16 to 58, then the value
// and extra bytes. The line can be rebuilt from it.
std::uint64_t packUnitRecord(const UnitRecordFields& record, const UnitNameOrder& names);

// Places the 51-character unit line of a packed record in columns 1 to 51,
// leaving the other columns as they are.
void placeUnitLine(ReportLine& line, std::uint64_t packed, const UnitNameOrder& names);

// The "UNIT" entry: the player block, then every unit record as a line,
// sorted, with the amounts of gold mines and oil patches added to the totals.
void handleUnitSection(SectionContext& context);

}  // namespace keldorscan
