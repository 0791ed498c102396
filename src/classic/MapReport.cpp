/*
 * One pass lets the section handlers write their lines and gather totals in a SectionPass. The
 * summary prints those totals, so it has to follow readSections.
 */
#include "classic/MapReport.hpp"

#include "classic/SectionContext.hpp"
#include "classic/SectionTable.hpp"
#include "common/NumberForms.hpp"

namespace keldorscan {

namespace {

void writeCountLine(ReportWriter& report, std::string_view label, std::uint64_t count) {
  ReportLine& line = report.line();
  line.clear();
  line.placeText(1, label);
  // Each label here fills columns 1 to 12, so the digits follow directly: 42 trees give "TREE
  // COUNT: 000000000042".
  line.placeText(13, zeroPadded(count, 12));
  report.writeReportLine();
}

}  // namespace

void reportMapFile(Console& console, MapFile& mapFile, std::string_view inputName,
                   ReportWriter& report, const UnitSortSettings& sortSettings,
                   Console* echoConsole) {
  SectionPass pass(mapFile, inputName, console, report, sortSettings, echoConsole);
  readSections(pass.context);
  writeResourceSummary(report, pass.totals);
}

void writeResourceSummary(ReportWriter& report, const ResourceTotals& totals) {
  // Writing leaves the line as it was, so the last section's text would otherwise repeat here.
  report.line().clear();
  report.writeReportLine();
  writeCountLine(report, "TREE COUNT: ", totals.treeCount);
  writeCountLine(report, "GOLD COUNT: ", totals.goldCount);
  writeCountLine(report, "OIL  COUNT: ", totals.oilCount);
}

}  // namespace keldorscan
