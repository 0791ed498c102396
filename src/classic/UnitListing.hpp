#pragma once

#include <array>
#include <cstdint>

#include "format/MapFormat.hpp"

namespace keldorscan {

class ReportLine;
struct SectionContext;

// At most this many record reads may fail in one "UNIT" section; after the
// last of them no further record is read.
inline constexpr unsigned kMaxFailedUnitReads = 100;

// How a unit record becomes its 51-character line, and the record form that
// the unit sort orders.
//
// The sort takes a record packed into 64 bits: the sort key in bits 16 to 58
// (from the top: (owner + 1) % 100, the rank of the type's name, x % 10000,
// y % 10000), then the value and extra bytes. Columns 1 to 38 of a line order
// byte by byte exactly as these keys do: the numbers are right-aligned with
// blanks, which sort before digits, and names are ranked by their bytes
// (equal names share a rank). The line is rebuilt from the packed record.
class UnitLineLayout {
 public:
  std::uint64_t pack(const UnitRecordFields& record) const;
  // Places the line of a packed record in columns 1 to 51, leaving the other
  // columns as they are.
  void place(ReportLine& line, std::uint64_t packed) const;
};

// The "UNIT" entry: the player block, then every unit record as a line,
// sorted, with the amounts of gold mines and oil patches added to the totals.
void handleUnitSection(SectionContext& context);

}  // namespace keldorscan
