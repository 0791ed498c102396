#pragma once

#include <string_view>

#include "classic/ReportWriter.hpp"
#include "classic/UnitSort.hpp"
#include "common/ResourceTotals.hpp"
#include "platform/Console.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan {

// The classic report of an open map file into an open report, from the
// first tag to the resource summary. Read failures are shown on `console`,
// naming the map by `inputName`; so are the tileset and map-size lines,
// which go to `echoConsole` where that is given.
void reportMapFile(Console& console, MapFile& mapFile, std::string_view inputName,
                   ReportWriter& report, const UnitSortSettings& sortSettings,
                   Console* echoConsole = nullptr);

// The four lines that close every report.
void writeResourceSummary(ReportWriter& report, const ResourceTotals& totals);

}  // namespace keldorscan
