#pragma once

#include "keldormap/diff/MapComparison.hpp"
#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

enum class DiffFormat {
  kText,  // a line for a person for each difference
  kJson,  // JSON Lines: an object for each difference, its "type" first
};

// Writes the differences, one line each, in their order (MapDifferences);
// nothing when there are none. With `lineByLine` each line is handed on as
// it ends (for a terminal), else a block at a time. Fails, with an empty
// text, once `out` has refused bytes (its own failure() says why).
Expected<> writeDifferences(const MapDifferences& differences, DiffFormat format, ByteSink& out,
                            bool lineByLine);

}  // namespace keldorscan::keldormap
