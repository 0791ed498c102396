#pragma once

#include <cstdint>
#include <string_view>

#include "classic/PlayerSections.hpp"

namespace keldorscan {

class ReportWriter;

// The texts of the player codes; "?" for a code that has none.
std::string_view raceText(std::uint8_t race);
std::string_view controllerText(std::uint8_t controller);
std::string_view aiText(std::uint8_t ai);

// True for the controllers whose players are listed: computer, person and
// the two rescue kinds (4 to 7).
bool isListedController(std::uint8_t controller);

// The player block: the heading, a line for each listed player, a blank line.
void writePlayerReport(ReportWriter& report, const PlayerTable& players);

}  // namespace keldorscan
