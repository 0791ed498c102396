#include "run/RunDriver.hpp"

#include <array>

#include "common/FatalError.hpp"
#include "common/NumberForms.hpp"
#include "map/SectionReader.hpp"
#include "map/SectionTable.hpp"
#include "run/FileDialogue.hpp"
#include "run/ReportOpening.hpp"

namespace keldorscan {

namespace {

constexpr std::string_view kStars = "************************************************";

constexpr std::array<std::string_view, 13> kBanner = {
    kStars,
    "                   KELDORSCAN ",
    "                  Version  1.0",
    " ",
    "Reports on map files: free to use and to share.",
    " ",
    "Questions, bug reports, ideas:",
    "the keldorscan project tracker",
    "or mail the keldorscan maintainers.",
    " ",
    " Thank you for your support.",
    kStars,
    " ",
};

constexpr std::array<std::size_t, 13> kBannerWidths = {48, 30, 30, 1,  47, 1, 30,
                                                       30, 35, 1,  28, 48, 1};

constexpr bool bannerWidthsHold() {
  for (std::size_t i = 0; i < kBanner.size(); ++i) {
    if (kBanner[i].size() != kBannerWidths[i]) return false;
  }
  return true;
}
static_assert(bannerWidthsHold(), "every banner line has its fixed width");

void writeCountLine(ReportWriter& report, std::string_view label, std::uint64_t count) {
  ReportLine& line = report.line();
  line.clear();
  line.placeText(1, label);
  line.placeText(13, zeroPadded(count, 12));
  report.writeReportLine();
}

int runDialogueAndReport(Platform& platform, std::span<const std::string> arguments,
                         std::size_t sortMemoryBudget) {
  Console& console = platform.console();
  console.clearScreen();
  for (const std::string_view line : kBanner) console.showLine(line);

  FileDialogue dialogue(platform, arguments);
  if (!dialogue.obtainInputName() || !dialogue.obtainOutputName()) {
    console.flush();
    console.showError("keldorscan: standard input ended before the file names were settled\n");
    return kExitInputFailed;
  }
  console.showLine(" ");

  std::unique_ptr<MapFile> mapFile = dialogue.openInputFile();
  if (!mapFile) return kExitInputFailed;

  std::unique_ptr<ReportWriter> report = openReport(platform, dialogue.outputName());
  reportMapFile(console, *mapFile, dialogue.inputName(), *report,
                UnitSortSettings{platform.sortStorage(), sortMemoryBudget});

  int status = kExitCompleted;
  if (!mapFile->close()) status = kExitInputFailed;
  report->closeReport();

  console.showLine("COMPLETED. PRESS ENTER TO EXIT");
  std::string ignored;
  readKeyboardField(console, ignored, 1);
  return status;
}

}  // namespace

void reportMapFile(Console& console, MapFile& mapFile, std::string_view inputName,
                   ReportWriter& report, const UnitSortSettings& sortSettings) {
  SectionPass pass(mapFile, inputName, console, report, sortSettings);
  readSections(pass.context);
  writeResourceSummary(report, pass.totals);
}

void writeResourceSummary(ReportWriter& report, const ResourceTotals& totals) {
  report.line().clear();
  report.writeReportLine();
  writeCountLine(report, "TREE COUNT: ", totals.treeCount);
  writeCountLine(report, "GOLD COUNT: ", totals.goldCount);
  writeCountLine(report, "OIL  COUNT: ", totals.oilCount);
}

int runKeldorscan(Platform& platform, std::span<const std::string> arguments,
                  std::size_t sortMemoryBudget) {
  int status = kExitCompleted;
  try {
    status = runDialogueAndReport(platform, arguments, sortMemoryBudget);
  } catch (const FatalStop& stop) {
    platform.console().flush();
    platform.console().showError(
        "\nRun time error number: " + zeroPadded(static_cast<std::uint8_t>(stop.error), 3) + " \n");
    return kExitFatal;
  }
  platform.console().flush();
  return status;
}

}  // namespace keldorscan
