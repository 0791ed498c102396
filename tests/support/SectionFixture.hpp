#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classic/SectionContext.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan::testing {

// One pass over an in-memory map file, with everything a section handler is
// handed: the reader, the report, the console and the run's gathered state.
struct SectionFixture {
  explicit SectionFixture(std::vector<std::uint8_t> bytes)
      : file(std::move(bytes)), report(std::make_unique<MemoryReport>(reportBytes)) {
    reader.start();
  }

  // The bytes the report holds once it is closed.
  const std::string& closedReport() {
    report.closeReport();
    return reportBytes;
  }

  std::string inputName = std::string("map.pud") + std::string(57, ' ');
  MemoryMapFile file;
  MemoryConsole console;
  std::string reportBytes;
  ReportWriter report;
  MemoryPlatform platform;  // for the unit sort's work storage
  UnitSortSettings sortSettings{platform.sortStorage()};
  SectionPass pass{file, inputName, console, report, sortSettings};
  SectionReader& reader = pass.reader;
  ResourceTotals& totals = pass.totals;
  PlayerTable& players = pass.players;
  MapSize& mapSize = pass.mapSize;
  MapPicture& mapPicture = pass.mapPicture;
  SectionContext& context = pass.context;
};

}  // namespace keldorscan::testing
