#pragma once

#include "classic/HeaderSections.hpp"
#include "classic/PlayerSections.hpp"
#include "classic/ReportWriter.hpp"
#include "classic/SectionReader.hpp"
#include "classic/TileMapSection.hpp"
#include "classic/UnitSort.hpp"
#include "common/ResourceTotals.hpp"
#include "platform/Console.hpp"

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

// One pass over a map file into a report: the reader, what the handlers
// gather, and the context that hands both to them, made here and nowhere
// else. The pass starts at readSections. Read failures go to `console`, and
// so do the lines that handlers show, unless `echoConsole` takes those.
struct SectionPass {
  SectionPass(MapFile& file, std::string_view inputName, Console& console, ReportWriter& report,
              const UnitSortSettings& sortSettings, Console* echoConsole = nullptr)
      : reader(file, inputName, console),
        context{reader,  report,    echoConsole != nullptr ? *echoConsole : console,
                totals,  players,   sortSettings,
                mapSize, mapPicture} {}
  SectionPass(const SectionPass&) = delete;
  SectionPass& operator=(const SectionPass&) = delete;

  SectionReader reader;
  ResourceTotals totals;
  PlayerTable players{};
  MapSize mapSize;
  MapPicture mapPicture;
  SectionContext context;
};

}  // namespace keldorscan
