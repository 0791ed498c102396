#pragma once

#include <span>
#include <string>

#include "classic/MapReport.hpp"
#include "classic/ReportWriter.hpp"
#include "classic/UnitSort.hpp"
#include "platform/Platform.hpp"

namespace keldorscan::run {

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

}  // namespace keldorscan::run
