#pragma once

#include "common/ResourceTotals.hpp"
#include "map/HeaderSections.hpp"
#include "map/PlayerSections.hpp"
#include "map/SectionReader.hpp"
#include "map/TileMapSection.hpp"
#include "map/UnitSort.hpp"
#include "platform/Console.hpp"
#include "run/ReportWriter.hpp"

namespace keldorscan {

// The state of one pass over a map file, handed to every section handler:
// the reader, the report, the console, and what the handlers gather, which
// lives for the whole run.
struct SectionContext {
  SectionReader& reader;
  ReportWriter& report;
  Console& console;
  ResourceTotals& totals;
  PlayerTable& players;
  const UnitSortSettings& sortSettings;
  MapSize& mapSize;
  MapPicture& mapPicture;
};

}  // namespace keldorscan
