/*
 * Translates between the numeric codes of a map's fields and their names, in both directions. Each
 * field gets two lists, built together on first use and shared by later calls: one with every
 * entry, one with only the names that a single code bears. Going from code to name searches the
 * second list, so an ambiguous name is not given out. Going from name to code searches the first,
 * so that an ambiguous name is reported as shared and not as unknown.
 */
#include "format/FieldNames.hpp"

#include <algorithm>
#include <span>

#include "format/FormatCodes.hpp"
#include "format/UnitTypeNames.hpp"

namespace keldorscan {

namespace {

char lowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every code a field's table names, shared names and all, in code order.
std::vector<NamedCode> tableEntries(NamedField field) {
  std::vector<NamedCode> entries;
  const auto fromCodes = [&](std::span<const CodeNames> table) {
    for (const CodeNames& entry : table) entries.push_back({entry.code, entry.dataName});
  };
  switch (field) {
    case NamedField::kTileset:
      fromCodes(kTilesetCodes);
      break;
    case NamedField::kRace:
      fromCodes(kRaceCodes);
      break;
    case NamedField::kController:
      fromCodes(kControllerCodes);
      break;
    case NamedField::kAi:
      fromCodes(kAiCodes);
      break;
    case NamedField::kUnitType:
      // The counter is wider than a byte so that it can reach 256 and end the loop; a std::uint8_t
      // would wrap from 255 to 0.
      for (unsigned code = 0; code < 256; ++code) {
        if (const auto name = knownUnitTypeName(static_cast<std::uint8_t>(code))) {
          entries.push_back({static_cast<std::uint16_t>(code), *name});
        }
      }
      break;
  }
  // nameOfCode searches by halves and so depends on this order, which ownNames keeps when it
  // filters.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NamedCode& a, const NamedCode& b) { return a.code < b.code; });
  return entries;
}

struct FieldTable {
  std::vector<NamedCode> all;    // the table's entries
  std::vector<NamedCode> named;  // those whose name is theirs alone
};

FieldTable makeTable(NamedField field) {
  FieldTable table{tableEntries(field), {}};
  table.named = ownNames(table.all);
  return table;
}

// Made once, then only read.
const FieldTable& fieldTable(NamedField field) {
  static const std::array<FieldTable, kNamedFields.size()> tables = [] {
    std::array<FieldTable, kNamedFields.size()> made;
    // Tables are stored by the enumerator's value, so the values must run from 0 without gaps and
    // kNamedFields must list each one.
    for (const NamedField each : kNamedFields)
      made[static_cast<std::size_t>(each)] = makeTable(each);
    return made;
  }();
  return tables[static_cast<std::size_t>(field)];
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal, given no end for b, would read past a shorter
  // one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerCase(x) == lowerCase(y);
         });
}

std::string_view namedFieldTitle(NamedField field) {
  switch (field) {
    case NamedField::kTileset:
      return "tileset";
    case NamedField::kRace:
      return "race";
    case NamedField::kController:
      return "controller";
    case NamedField::kAi:
      return "ai";
    case NamedField::kUnitType:
      return "unit type";
  }
  return {};
}

std::optional<std::string_view> nameOfCode(NamedField field, std::uint16_t code) {
  const std::vector<NamedCode>& named = fieldTable(field).named;
  const auto at =
      std::lower_bound(named.begin(), named.end(), code,
                       [](const NamedCode& entry, std::uint16_t c) { return entry.code < c; });
  // The search stops at the first code not below the one asked for: AI code 2 lands on the entry
  // for 25, which must not pass as a match.
  if (at == named.end() || at->code != code) return std::nullopt;
  return at->name;
}

const std::vector<NamedCode>& namedCodes(NamedField field) {
  return fieldTable(field).named;
}

std::vector<NamedCode> ownNames(std::span<const NamedCode> table) {
  std::vector<NamedCode> own;
  for (const NamedCode& entry : table) {
    const auto shares = [&](const NamedCode& other) {
      // An entry does not count as sharing with itself, nor with another entry of the same code.
      return other.code != entry.code && sameName(other.name, entry.name);
    };
    if (std::none_of(table.begin(), table.end(), shares)) own.push_back(entry);
  }
  return own;
}

NameLookup codeOfName(NamedField field, std::string_view name) {
  return lookUpName(fieldTable(field).all, name);
}

NameLookup lookUpName(std::span<const NamedCode> table, std::string_view name) {
  NameLookup lookup;
  std::size_t matches = 0;
  for (const NamedCode& entry : table) {
    if (!sameName(entry.name, name)) continue;
    // Counting goes on past two, but only the first two codes have room here.
    if (matches < lookup.sharedBy.size()) lookup.sharedBy[matches] = entry.code;
    ++matches;
  }
  if (matches == 1) {
    lookup.result = NameLookup::Result::kFound;
    lookup.code = lookup.sharedBy[0];
  } else if (matches > 1) {
    lookup.result = NameLookup::Result::kShared;
  }
  return lookup;
}

}  // namespace keldorscan
