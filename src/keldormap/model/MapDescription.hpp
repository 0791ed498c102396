#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/DerivedValues.hpp"
#include "format/FieldNames.hpp"
#include "format/FormatCodes.hpp"
#include "format/MapDecoder.hpp"
#include "format/UnitTypeNames.hpp"

namespace keldorscan::keldormap {

// The facts of a map, each named here once, with its value derived by the
// format's functions (DerivedValues.hpp), in the order every listing gives
// them. A backend (the JSON of info and catalog.json, a catalog page) is a
// Printer that only lays them out:
//
//   number(key, std::uint64_t)              a count, offset or field
//   optionalNumber(key, optional<uint64>)   none where the file has none
//   text(key, const optional<string>&)      a text of the file, in UTF-8
//   text(key, std::string_view)             a text that is always there
//   flag(key, bool)
//   code(key, optional<CodeFact>)           a code of a table and its name
//   unitType(key, std::uint8_t)             a unit type code and its name
//   tag(key, const Tag&)                    a section's tag
//   optionalTag(key, const optional<Tag>&)
//   size(key, const optional<MapDimensions>&)
//   numbers(key, span<const unsigned>)      a list of numbers
//   startObject(key), endObject()           a group of facts
//   startList(key), endList()               a list
//   startItem(), endItem()                  an entry of a list
//
// A new fact is one line in the function of its object below, and its entry
// in docs/keldormap-info.schema.json.

// A code with the name its table gives it; none for a code without one.
struct CodeFact {
  std::uint16_t code = 0;
  std::optional<std::string_view> name;
};

template <typename Code>
std::optional<CodeFact> codeFact(NamedField field, const std::optional<Code>& code) {
  if (!code) return std::nullopt;
  return CodeFact{*code, nameOfCode(field, *code)};
}

// What an object holds: everything, or all but the two lists that a map
// makes long (its units and sections), for scripts over an archive.
enum class MapContent {
  kFull,
  kSummary,
};

// The numbers of the players in play (controllerPlays), in order: those the
// classic player table lists.
inline std::vector<unsigned> playersInPlay(const MapFacts& facts) {
  std::vector<unsigned> players;
  for (std::size_t index = 0; index < facts.players.size(); ++index) {
    const std::optional<std::uint8_t>& controller = facts.players[index].controller;
    if (controller && controllerPlays(*controller)) {
      players.push_back(playerNumber(static_cast<std::uint8_t>(index)));
    }
  }
  return players;
}

// A modification time (MapFacts::modified) as RFC 3339 writes a time in
// UTC, to the second: "2024-05-01T09:30:00Z". None where there is no time,
// or its year is not one of 0000 to 9999, the years RFC 3339 can write.
inline std::optional<std::string> modifiedText(const std::optional<std::int64_t>& seconds) {
  if (!seconds) return std::nullopt;
  using namespace std::chrono;
  constexpr std::int64_t kDay = 86400;
  // Days since 1970 and the second of the day, rounded down for times before 1970.
  const std::int64_t day = *seconds / kDay - (*seconds % kDay < 0 ? 1 : 0);
  // Beyond these days the year has more than four digits, or is negative.
  constexpr std::int64_t kFirstDay = -719528;  // 0000-01-01
  constexpr std::int64_t kLastDay = 2932896;   // 9999-12-31
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  const std::int64_t second = *seconds - day * kDay;
  const year_month_day date{sys_days{days{day}}};
  std::string text = "0000-00-00T00:00:00Z";
  // Each number's digits, the last at `end` - 1.
  const auto digits = [&text](std::size_t end, std::int64_t number) {
    for (; number > 0; number /= 10) text[--end] = static_cast<char>('0' + number % 10);
  };
  digits(4, static_cast<int>(date.year()));
  digits(7, static_cast<unsigned>(date.month()));
  digits(10, static_cast<unsigned>(date.day()));
  digits(13, second / 3600);
  digits(16, second / 60 % 60);
  digits(19, second % 60);
  return text;
}

// The map as a whole: the file's size, time and digest, its verdict and its
// header sections.
template <typename Printer>
void describeHeader(Printer& out, const MapFacts& facts) {
  out.number("bytes", facts.bytes);
  out.text("modified", modifiedText(facts.modified));
  out.text("sha256", facts.digest);
  out.flag("complete", facts.complete());
  out.text("type", facts.type);
  out.optionalNumber("version", facts.version);
  out.text("description", facts.description);
  out.code("tileset", codeFact(NamedField::kTileset, facts.tileset));
  out.size("size", facts.size);
}

// Player `index` (0 to 7) as the six player sections give it.
template <typename Printer>
void describePlayer(Printer& out, std::size_t index, const PlayerFacts& player) {
  out.number("player", playerNumber(static_cast<std::uint8_t>(index)));
  out.code("race", codeFact(NamedField::kRace, player.race));
  out.code("controller", codeFact(NamedField::kController, player.controller));
  out.code("ai", codeFact(NamedField::kAi, player.ai));
  out.optionalNumber("gold", player.gold);
  out.optionalNumber("lumber", player.lumber);
  out.optionalNumber("oil", player.oil);
}

// (Flattened: a map's units are most of what a listing of it holds, and
// each backend call made here, inlined, costs a few instructions a unit.)
template <typename Printer>
[[gnu::flatten]] void describeUnit(Printer& out, const UnitRecordFields& unit) {
  out.number("x", unit.x);
  out.number("y", unit.y);
  out.unitType("type", unit.type);
  out.number("player", playerNumber(unit.owner));
  out.number("value", unit.value);
  out.number("extra", unit.extra);
  if (const std::optional<std::uint64_t> amount = resourceAmount(unit)) {
    out.number("amount", *amount);
  }
}

template <typename Printer>
void describeTotals(Printer& out, const MapTotals& totals) {
  out.number("trees", totals.trees);
  out.number("gold", totals.gold);
  out.number("oil", totals.oil);
}

template <typename Printer>
void describeSection(Printer& out, const SectionSpan& section) {
  out.tag("tag", section.tag);
  out.number("offset", section.offset);
  out.number("length", section.length);
  out.flag("known", section.known);
}

template <typename Printer>
void describeProblem(Printer& out, const MapProblem& problem) {
  out.number("offset", problem.offset);
  out.optionalTag("section", problem.section);
  out.text("code", problemCodeName(problem.code));
  out.text("message", std::string_view(problem.message));
}

// One entry of a list, as an item of its own. (Flattened, as a unit is: the
// item's start and end are a backend's calls made for every unit too.
// `describe`, an empty lambda, is taken by value: by reference, g++ 12 takes
// its inlined use for a read of an unset object.)
template <typename Printer, typename Entry, typename Describe>
[[gnu::flatten]] void describeEntry(Printer& out, const Entry& entry, Describe describe) {
  out.startItem();
  describe(out, entry);
  out.endItem();
  out.listed();
}

// The whole map, after its path (which each backend shows in its own way):
// the header, the players in play and the players, the count of units and
// the units, the totals, the count of sections and the sections, and the
// problems; a summary leaves out the units and the sections. `lists` gives the three lists a file
// can make as long as it likes, each by a call that hands every entry, in file order, to the
// function it is given:
//   lists.units(f), lists.sections(f), lists.problems(f)
// and `out.listed()` is called after each entry, where a streaming backend
// may hand its bytes on.
template <typename Printer, typename Lists>
void describeMap(Printer& out, const MapFacts& facts, Lists& lists,
                 MapContent content = MapContent::kFull) {
  describeHeader(out, facts);
  const std::vector<unsigned> inPlay = playersInPlay(facts);
  out.numbers("playersInPlay", inPlay);
  out.startList("players");
  for (std::size_t index = 0; index < facts.players.size(); ++index) {
    out.startItem();
    describePlayer(out, index, facts.players[index]);
    out.endItem();
  }
  out.endList();
  const auto each = [&out](auto describe) {
    return [&out, describe](const auto& entry) { describeEntry(out, entry, describe); };
  };
  const bool full = content == MapContent::kFull;
  out.number("unitCount", facts.units);
  if (full) {
    out.startList("units");
    lists.units(each([](Printer& to, const UnitRecordFields& unit) { describeUnit(to, unit); }));
    out.endList();
  }
  out.startObject("totals");
  describeTotals(out, facts.totals);
  out.endObject();
  out.number("sectionCount", facts.sections);
  if (full) {
    out.startList("sections");
    lists.sections(
        each([](Printer& to, const SectionSpan& section) { describeSection(to, section); }));
    out.endList();
  }
  out.startList("problems");
  lists.problems(
      each([](Printer& to, const MapProblem& problem) { describeProblem(to, problem); }));
  out.endList();
}

}  // namespace keldorscan::keldormap
