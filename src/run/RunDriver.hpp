#pragma once

#include <span>
#include <string>

#include "common/ResourceTotals.hpp"
#include "map/UnitSort.hpp"
#include "platform/Platform.hpp"
#include "report/ReportWriter.hpp"

namespace keldorscan {

// Exit statuses of a run.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitInputFailed = 255;  // map file not opened or not closed, input ended
inline constexpr int kExitFatal = 32;         // report destination or unit sort failed

// One whole run: banner, dialogue, the pass over the map file, the resource
// summary, the closes and the completion prompt. Returns the exit status.
// The unit sort keeps its work files in the platform's sort storage and holds
// at most `sortMemoryBudget` bytes in memory.
int runKeldorscan(Platform& platform, std::span<const std::string> arguments,
                  std::size_t sortMemoryBudget = kUnitSortMemoryBudget);

// The pass over an open map file into an open report, from the first tag to
// the resource summary. `inputName` is the 64-character name field.
void reportMapFile(Console& console, MapFile& mapFile, std::string_view inputName,
                   ReportWriter& report, const UnitSortSettings& sortSettings);

// The four lines that close every report.
void writeResourceSummary(ReportWriter& report, const ResourceTotals& totals);

}  // namespace keldorscan
