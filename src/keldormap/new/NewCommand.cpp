/*
 * Makes a new map from the options of a command line and writes it as a map document. runNew
 * drives the work: planOf turns the options into a NewMapPlan, with playerOption, namedOption and
 * numberIn reading their values, a NewMapFile is made of the plan in memory, and dumpMapDocument
 * writes it to the output. A usage error found on the way travels up in an Expected, and runNew
 * tells it. The output is opened only once the plan holds, and committed last.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "format/FieldNames.hpp"
#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/new/NewMap.hpp"
#include "keldormap/text/MapDump.hpp"

namespace keldorscan::keldormap {

namespace {

// planOf and runNew look options up by these names, so a name changed here must change there too.
// The defaults in the help texts are words only: planOf leaves a field that no option sets as
// NewMapPlan starts it.
constexpr std::array kNewOptions{
    OptionEntry{"rows", 0, "N", "N rows of tiles, 1 to 65535 (default 64)"},
    OptionEntry{"columns", 0, "N", "N tiles a row, 1 to 65535 (default 64)"},
    OptionEntry{"tileset", 0, "NAME", "forest, winter or wasteland (default forest)"},
    OptionEntry{"player", 0, "N:RACE:CONTROLLER", "player N (1 to 8) in play, as 2:orc:computer"},
    OptionEntry{"tile", 0, "VALUE", "the tile value, 0 to 65535, of every tile (default 96)"},
    OptionEntry{"output", 'o', "FILE", "write to FILE, which is replaced only when complete"},
    OptionEntry{"compact", 0, "", "the document on one line (default: a unit or row a line)"},
    OptionEntry{"codes", 0, "", "codes in place of names, as dump --codes"},
};

// A number from `low` to `high`, the whole of `text`.
std::optional<std::uint16_t> numberIn(std::string_view text, std::uint16_t low,
                                      std::uint16_t high) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Each test stops another kind of text: an empty one or one too big for unsigned is an error,
  // "64x" stops before the end, and 65536 is read well but is above `high`. A sign or a leading
  // space is refused too, as from_chars takes neither for an unsigned number. What passes is at
  // most `high`, so the cast below loses nothing.
  if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "forest, winter, wasteland": the names of a field, as a usage error
// lists them.
std::string nameList(NamedField field) {
  std::string list;
  for (const NamedCode& named : namedCodes(field)) {
    list += (list.empty() ? "" : ", ") + std::string(named.name);
  }
  return list;
}

// The code `name` stands for in `field`, in any letter case; or the usage
// error that starts with `place` and lists the names.
Expected<std::uint8_t> namedOption(std::string_view place, NamedField field,
                                   std::string_view name) {
  const NameLookup found = codeOfName(field, name);
  // Any result but kFound ends in the same usage error, so `code` is read only where a name was
  // found.
  if (found.result == NameLookup::Result::kFound) return static_cast<std::uint8_t>(found.code);
  return badUsage(std::string(place) + ": no " + std::string(namedFieldTitle(field)) +
                  " is called '" + printableText(name) + "' (" + nameList(field) + ")");
}

// The player of "N:RACE:CONTROLLER", or the usage error.
Expected<NewPlayer> playerOption(const std::string& text) {
  const std::string place = "--player " + printableText(text);
  const std::size_t first = text.find(':');
  // Where there is no first colon, `second` takes its npos, and the test below refuses both cases
  // at once. Searching on from npos + 1 would wrap to 0 and begin at the start again.
  const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos || text.find(':', second + 1) != std::string::npos) {
    return badUsage(place + ": give N:RACE:CONTROLLER, as 2:orc:computer");
  }
  const std::optional<std::uint16_t> number =
      numberIn(std::string_view(text).substr(0, first), 1, kPlayerCount);
  if (!number) {
    return badUsage(place + ": the player's number N is 1 to 8");
  }
  // In "2:orc:computer" the colons are at 1 and 5, so the race is the 5 - 1 - 1 = 3 characters
  // from 2 on, and the controller is all from 6 on. An empty part is not caught before this: it
  // goes to the lookup as an empty name.
  const auto race = namedOption(place, NamedField::kRace,
                                std::string_view(text).substr(first + 1, second - first - 1));
  if (!race) return tl::unexpected(race.error());
  const auto controller =
      namedOption(place, NamedField::kController, std::string_view(text).substr(second + 1));
  if (!controller) return tl::unexpected(controller.error());
  return NewPlayer{static_cast<std::uint8_t>(*number), *race, *controller};
}

// The plan the options give, each option at its default where it is not
// given (the last use of an option counts; --player adds a player each
// time); or the usage error.
Expected<NewMapPlan> planOf(const Invocation& invocation) {
  NewMapPlan plan;
  bool playersGiven = false;
  // Options with no branch here (output, compact, codes) do not touch the plan. Each use of an
  // option is checked, even one that a later use replaces: --rows 0 --rows 32 is still an error.
  for (const auto& [name, value] : invocation.arguments.options()) {
    if (name == "rows" || name == "columns") {
      const std::optional<std::uint16_t> count = numberIn(value, 1, 0xFFFF);
      if (!count) {
        return badUsage("--" + std::string(name) + " needs a number from 1 to 65535, not '" +
                        printableText(value) + "'");
      }
      (name == "rows" ? plan.size.rows : plan.size.columns) = *count;
    } else if (name == "tile") {
      const std::optional<std::uint16_t> tile = numberIn(value, 0, 0xFFFF);
      if (!tile) {
        return badUsage("--tile needs a tile value from 0 to 65535, not '" + printableText(value) +
                        "'");
      }
      plan.tile = *tile;
    } else if (name == "tileset") {
      const auto tileset = namedOption("--tileset", NamedField::kTileset, value);
      if (!tileset) return tl::unexpected(tileset.error());
      plan.tileset = *tileset;
    } else if (name == "player") {
      const Expected<NewPlayer> player = playerOption(value);
      if (!player) return tl::unexpected(player.error());
      // Unlike the other options, a repeated player number is refused rather than replaced, so the
      // numbers in the plan are distinct.
      for (const NewPlayer& other : plan.players) {
        if (other.number == player->number) {
          return badUsage("--player " + std::to_string(player->number) +
                          " is given twice: give each player once");
        }
      }
      playersGiven = true;
      plan.players.push_back(*player);
    }
  }
  // The default players come only as a pair and only without --player: giving just player 3 does
  // not bring players 1 and 2 along.
  if (!playersGiven) {
    const auto code = [](NamedField field, std::string_view name) {
      // The lookup's result is not tested here, so the four names below must stay in the format's
      // tables.
      return static_cast<std::uint8_t>(codeOfName(field, name).code);
    };
    plan.players = {
        {1, code(NamedField::kRace, "human"), code(NamedField::kController, "person")},
        {2, code(NamedField::kRace, "orc"), code(NamedField::kController, "computer")},
    };
  }
  // Players may be given in any order; the plan has them by number, so the order of the options
  // does not show in it.
  std::sort(plan.players.begin(), plan.players.end(),
            [](const NewPlayer& a, const NewPlayer& b) { return a.number < b.number; });
  // The product is tested after the loop because rows and columns can come in either order and be
  // given again. It is taken in 64 bits, since two 16-bit counts would multiply as int: 65535 x
  // 65535 is 4294836225, more than a 32-bit int holds.
  if (std::uint64_t{plan.size.rows} * plan.size.columns > kMostTiles) {
    return badUsage("a map of " + std::to_string(plan.size.rows) + " x " +
                    std::to_string(plan.size.columns) + " tiles has more than the " +
                    std::to_string(kMostTiles) + " its tile map can hold");
  }
  return plan;
}

int runNew(Invocation& invocation) {
  if (!invocation.arguments.operands().empty()) {
    return invocation.usageError("new reads no file: give no operand, its options only");
  }
  // The plan comes before the output is opened, so bad usage ends the command without touching the
  // output.
  const Expected<NewMapPlan> plan = planOf(invocation);
  if (!plan) return invocation.giveUp(plan.error());
  CommandOutput output;
  if (Expected<> opened = output.open(invocation); !opened) {
    return invocation.giveUp(opened.error());
  }

  NewMapFile map(*plan);
  std::uint64_t problems = 0;
  // (A map made in memory is always read whole.)
  const Expected<> dumped = dumpMapDocument(
      map, "the new map", map.size(), output.output(),
      invocation.arguments.has("compact") ? DocumentLayout::kLine : DocumentLayout::kIndented,
      output.isTerminal(), &problems,
      invocation.arguments.has("codes") ? document::DocumentValues::kCodes
                                        : document::DocumentValues::kNames);
  if (dumped && problems != 0) {
    // (No plan the options allow gives one: this guards the making.)
    invocation.error("the new map would have " + problemCount(problems) + ": nothing written");
    // Returning before commit() is what leaves the new document unwritten.
    return kExitTrouble;
  }
  // An error with a text is told here and ends the command without a commit. One with an empty
  // text goes on to the commit below, which has the reason to tell.
  if (!dumped && !dumped.error().text.empty()) return invocation.giveUp(dumped.error());
  // A failed write is told by the commit.
  if (Expected<> committed = output.commit(); !committed) {
    return invocation.giveUp(committed.error());
  }
  // Even where the commit succeeds, a dump that failed without a text must not end with the status
  // of success.
  if (!dumped) return kExitTrouble;
  return kExitSound;
}

}  // namespace

// The description repeats the default players that planOf sets, and the exit statuses runNew
// returns, so a change to either has to be made in these texts too.
const CommandEntry kNewCommand{
    .name = "new",
    .operands = "[OPTIONS]",
    .summary = "write the map document of a sound new map",
    .description =
        "Writes the map document of a new map, which keldormap build makes into a\n"
        "map that info finds no problem in: every section, the terrain all of one\n"
        "tile, and each player in play, given by --player once for each (by\n"
        "default 1:human:person and 2:orc:computer), with its race, controller and\n"
        "a start location. Names are those info gives, in any letter case, and\n"
        "the document speaks in them as dump does. A unit or tile row a line.\n"
        "  keldormap new --tileset winter --rows 32 | keldormap build -o m.pud -\n"
        "The schema is keldormap-map.schema.json.\n",
    .options = kNewOptions,
    .run = runNew,
    .exitStatus =
        "Exit status: 0 when the document was written; 2 for trouble: bad usage, an\n"
        "output that cannot be written.\n",
};

}  // namespace keldorscan::keldormap
