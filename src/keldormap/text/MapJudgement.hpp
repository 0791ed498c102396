#pragma once

#include <cstdint>
#include <span>

#include "keldormap/text/BuildPlan.hpp"
#include "keldormap/text/MapBuild.hpp"
#include "platform/Expected.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// Judges a map that build made, of `size` bytes in `map`, by the rules info
// judges every map by: the map decoder's problems. Each goes to `problems`
// as "PLACE: MESSAGE (CODE)", the place being the document's entry that
// made the bytes the problem is found at, with the section's tag
// ("sections[4] (MTXM)"), or "document" for a problem of the whole map.
// `entries` are the plans of the document's entries, in order. Fails, with
// an empty text, when the map could not be read back whole: the work file
// it was made in says why.
Expected<> judgeBuiltMap(MapFile& map, std::uint64_t size, const PlanStore& entries,
                         BuildFaults& problems);

}  // namespace keldorscan::keldormap
