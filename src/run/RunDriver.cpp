#include "run/RunDriver.hpp"

#include <array>
#include <new>

#include "common/FatalError.hpp"
#include "common/NumberForms.hpp"
#include "run/FileDialogue.hpp"
#include "run/ReportOpening.hpp"

namespace keldorscan::run {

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

// The console while the report is open: before it shows anything, the
// report's buffered lines go to their destination. A run that wrote every
// line at once would have met a failing write before this text, so the
// fatal stop comes before it too, and the console shows no more than such a
// run would have shown.
class ReportFirstConsole final : public Console {
 public:
  ReportFirstConsole(Console& console, ReportWriter& report) : console_(console), report_(report) {}

  void clearScreen() override {
    report_.flush();
    console_.clearScreen();
  }
  void show(std::string_view text) override {
    report_.flush();
    console_.show(text);
  }
  void showLine(std::string_view text) override {
    report_.flush();
    console_.showLine(text);
  }
  std::optional<std::string> readLine() override {
    report_.flush();
    return console_.readLine();
  }
  void showError(std::string_view text) override { console_.showError(text); }
  // Before a long wait: the report and the console both hold what an
  // unbuffered run would have written.
  void flush() override {
    report_.flush();
    console_.flush();
  }

 private:
  Console& console_;
  ReportWriter& report_;
};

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
  ReportFirstConsole passConsole(console, *report);
  int status = kExitCompleted;
  try {
    reportMapFile(passConsole, *mapFile, dialogue.inputName(), *report,
                  UnitSortSettings{platform.sortStorage(), sortMemoryBudget});
    if (!mapFile->close()) status = kExitInputFailed;
    report->closeReport();
  } catch (...) {
    // A fatal stop (or memory running out) anywhere else: the lines written
    // before it stay in the report. Should that write fail, the stop is the
    // failed write, which a run without buffering would have met first.
    report->flush();
    throw;
  }

  console.showLine("COMPLETED. PRESS ENTER TO EXIT");
  std::string ignored;
  readKeyboardField(console, ignored, 1);
  return status;
}

// The fatal stop: the console's buffered text, then the message on the
// error output. Nothing here allocates.
int stopTheRun(Console& console, FatalError error) {
  console.flush();
  console.showError(FatalStopMessage(error).text());
  return kExitFatal;
}

}  // namespace

int runKeldorscan(Platform& platform, std::span<const std::string> arguments,
                  std::size_t sortMemoryBudget) {
  int status = kExitCompleted;
  try {
    status = runDialogueAndReport(platform, arguments, sortMemoryBudget);
  } catch (const FatalStop& stop) {
    return stopTheRun(platform.console(), stop.error);
  } catch (const std::bad_alloc&) {
    return stopTheRun(platform.console(), FatalError::kMemoryExhausted);
  }
  platform.console().flush();
  return status;
}

}  // namespace keldorscan::run
