#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map/SectionContext.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan::testing {

// One pass over an in-memory map file, with everything a section handler is
// handed: the reader, the report, the console and the run's gathered state.
struct SectionFixture {
  explicit SectionFixture(std::vector<std::uint8_t> bytes)
      : file(std::move(bytes)),
        report(std::make_unique<MemoryReport>(reportBytes)),
        reader(file, inputName, console) {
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
  ResourceTotals totals;
  MemoryPlatform platform;  // for the unit sort's work storage
  PlayerTable players{};
  UnitSortSettings sortSettings{platform.sortStorage()};
  MapSize mapSize;
  MapPicture mapPicture;
  SectionReader reader;
  SectionContext context{reader,  report,       console, totals,
                         players, sortSettings, mapSize, mapPicture};
};

}  // namespace keldorscan::testing
