/*
 * Turns the player table into a block of report lines: codes become texts through the code tables
 * and amounts become blank-padded numbers. Heading, players and closing blank line all pass
 * through the writer's one shared line, so each is laid out and written before the next.
 */
#include "classic/PlayerReport.hpp"

#include <span>

#include "classic/ReportWriter.hpp"
#include "common/NumberForms.hpp"
#include "format/DerivedValues.hpp"
#include "format/FormatCodes.hpp"

namespace keldorscan {

namespace {

// Every code without a text shows as "?".
std::string_view textOf(std::span<const CodeNames> table, std::uint8_t code) {
  const CodeNames* entry = findCode(table, code);
  return entry == nullptr ? "?" : entry->reportText;
}

constexpr std::string_view kHeading = "PLAYER  RACE   GOLD    LUMBER  OIL     CONTROLER  AI";

// One player's line:
//   3-4 player number   9-13 race    16-21 gold   24-29 lumber
//   32-37 oil           40-47 controller          51-61 AI
void placePlayerLine(ReportLine& line, std::size_t number, const PlayerEntry& player) {
  // The fields leave gaps between them; without this, letters of the heading would stay in columns
  // 1, 2, 5 and 6.
  line.clear();
  line.placeField(3, 2, blankPadded(number, 2));
  line.placeField(9, 5, raceText(player.race));
  line.placeField(16, 6, blankPadded(player.gold, 6));
  line.placeField(24, 6, blankPadded(player.lumber, 6));
  line.placeField(32, 6, blankPadded(player.oil, 6));
  line.placeField(40, 8, controllerText(player.controller));
  line.placeField(51, 11, aiText(player.ai));
}

}  // namespace

std::string_view raceText(std::uint8_t race) {
  return textOf(kRaceCodes, race);
}

std::string_view controllerText(std::uint8_t controller) {
  return textOf(kControllerCodes, controller);
}

std::string_view aiText(std::uint8_t ai) {
  return textOf(kAiCodes, ai);
}

bool isListedController(std::uint8_t controller) {
  return controllerPlays(controller);
}

void writePlayerReport(ReportWriter& report, const PlayerTable& players) {
  ReportLine& line = report.line();
  line.clear();
  line.placeText(1, kHeading);
  report.writeReportLine();
  for (std::size_t index = 0; index < players.size(); ++index) {
    const PlayerEntry& player = players[index];
    // A skipped player takes no line, and those after it keep their numbers, which come from the
    // index and not from a count of lines.
    if (!isListedController(player.controller)) continue;
    placePlayerLine(line, playerNumber(static_cast<std::uint8_t>(index)), player);
    report.writeReportLine();
  }
  // Also reached when no player is listed, where the line still holds the heading.
  line.clear();
  report.writeReportLine();
}

}  // namespace keldorscan
