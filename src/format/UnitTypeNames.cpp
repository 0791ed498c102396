/*
 * Answers questions about unit type codes from tables computed at compile time, so that a lookup
 * at run time is little more than an array read. The short table of names is widened to 256
 * fixed-width fields, and these are sorted to give each code a rank and each rank a code. The
 * widened tables have 256 entries and are indexed by a byte, so no code or rank can read outside
 * them. The lookup without padding goes back to the short table and checks the bound itself.
 */
#include "format/UnitTypeNames.hpp"

#include <array>

namespace keldorscan {

namespace {

// Codes 20-25, 34-37, 44, 46-48 and 54 hold a placeholder: the code, a blank
// and five question marks.
constexpr std::array<std::string_view, 104> kTableNames = {
    "Footman",
    "Grunt",
    "Peasant",
    "Peon",
    "Ballista",
    "Catapult",
    "Knight",
    "Ogre",
    "Elven Archer",
    "Troll Axethrower",
    "Mage",
    "Death Knight",
    "Paladin",
    "Ogre-Mage",
    "Dwarven Demo Squad",
    "Goblin Sappers",
    "Attack Peasant",
    "Attack Peon",
    "Ranger",
    "Berserker",
    "20 ?????",
    "21 ?????",
    "22 ?????",
    "23 ?????",
    "24 ?????",
    "25 ?????",
    "Human Oil Tanker",
    "Orc Oil Tanker",
    "Human Transport",
    "Orc Transport",
    "Elven Destroyer",
    "Troll Destroyer",
    "Battleship",
    "Ogre Juggernaught",
    "34 ?????",
    "35 ?????",
    "36 ?????",
    "37 ?????",
    "Gnomish Submarine",
    "Giant Turtle",
    "Gnomish Flying Mach",
    "Goblin Zeppelin",
    "Gryphon Rider",
    "Dragon",
    "44 ?????",
    "Dragon Eye of Kilrog",
    "46 ?????",
    "47 ?????",
    "48 ?????",
    "Cho'gall",
    "Lothar",
    "Gul'dan",
    "Uther Lightbringer",
    "Zuljin",
    "54 ?????",
    "Skeleton",
    "Daemon",
    "Critter",
    "Farm",
    "Pig Farm",
    "Human Barracks",
    "Orc Barracks",
    "Church",
    "Altar of Storms",
    "Scout Tower",
    "Watch Tower",
    "Stables",
    "Ogre Mound",
    "Gnomish Inventor",
    "Goblin Alchemist",
    "Gryphon Aviary",
    "Dragon Roost",
    "Human Shipyard",
    "Orc Shipyard",
    "Town Hall",
    "Great Hall",
    "Elven Lumber Mill",
    "Troll Lumber Mill",
    "Human Foundry",
    "Orc Foundry",
    "Mage Tower",
    "Temple of the Damned",
    "Human Blacksmith",
    "Orc Blacksmith",
    "Human Refinery",
    "Orc Refinery",
    "Human Oil Platform",
    "Orc Oil Platform",
    "Keep",
    "Stronghold",
    "Castle",
    "Fortess",
    "Gold Mine",
    "Oil Patch",
    "Human Start Location",
    "Orc Start Location",
    "Human Guard Tower",
    "Orc Guard Tower",
    "Human Cannon Tower",
    "Orc Cannon Tower",
    "Circle of Power",
    "Dark Portal",
    "Runestone",
    "Wall",
};

using NameField = std::array<char, kUnitTypeNameWidth>;

// All 256 names, blank-padded, made once by the compiler.
constexpr auto kNames = [] {
  std::array<NameField, 256> names{};
  for (std::size_t code = 0; code < names.size(); ++code) {
    NameField& name = names[code];
    name.fill(' ');
    if (code < kTableNames.size()) {
      const std::string_view text = kTableNames[code];
      for (std::size_t i = 0; i < text.size() && i < name.size(); ++i) name[i] = text[i];
    } else {
      // Only the last two decimal digits survive, so codes 100 apart share a name: 104 and 204
      // both give a blank and 4, while 110 gives 10 and 200 gives a blank and 0.
      const std::size_t low = code % 100;
      name[0] = low < 10 ? ' ' : static_cast<char>('0' + low / 10);
      name[1] = static_cast<char>('0' + low % 10);
    }
  }
  return names;
}();

// The names in byte order (as the listing's key columns order them): each
// code's rank among the distinct names, and for each rank the last code, in
// that order, whose name has it. Made once by the compiler.
struct NameRanks {
  std::array<std::uint8_t, 256> rankOf{};
  std::array<std::uint8_t, 256> codeOf{};
};

// Compares as unsigned bytes, since plain char may be signed. Equal fields give false both ways
// round, which the ranking below relies on to recognise shared names.
constexpr bool nameBefore(const NameField& a, const NameField& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

constexpr NameRanks kNameRanks = [] {
  std::array<std::uint8_t, 256> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(i);
  // A stable insertion sort: equal names keep the order of their codes.
  for (std::size_t i = 1; i < codes.size(); ++i) {
    // Held aside because the shifts below overwrite its slot.
    const std::uint8_t code = codes[i];
    std::size_t j = i;
    for (; j > 0 && nameBefore(kNames[code], kNames[codes[j - 1]]); --j) codes[j] = codes[j - 1];
    codes[j] = code;
  }
  NameRanks ranks;
  std::uint8_t rank = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The codes are sorted by now, so a name that does not come after its neighbour's is equal to
    // it and keeps the rank. Codes 200 to 203 get ranks 0 to 3, then 104 and 204 both get 4;
    // codeOf[4] is written twice and ends as 204. Shared names leave fewer than 256 ranks, so the
    // entries of codeOf past the last rank stay 0.
    if (i > 0 && nameBefore(kNames[codes[i - 1]], kNames[codes[i]])) ++rank;
    ranks.rankOf[codes[i]] = rank;
    ranks.codeOf[rank] = codes[i];
  }
  return ranks;
}();

// The copy into kNames stops at the field's width, so a longer name would be cut without notice.
// Checking the table here stops the build instead.
constexpr bool tableNamesFit() {
  for (const std::string_view text : kTableNames) {
    if (text.size() > kUnitTypeNameWidth) return false;
  }
  return true;
}
static_assert(tableNamesFit(), "every table name fits its 20 columns");

}  // namespace

// The view points into static storage, so it stays valid for the whole run. No terminating zero
// follows the characters; callers must go by the view's size.
std::string_view unitTypeName(std::uint8_t code) {
  return {kNames[code].data(), kNames[code].size()};
}

std::uint8_t unitTypeNameRank(std::uint8_t code) {
  return kNameRanks.rankOf[code];
}

std::uint8_t unitTypeWithNameRank(std::uint8_t rank) {
  return kNameRanks.codeOf[rank];
}

// The bound check has to come before the table is indexed. Placeholders are recognised by their
// ending alone, so a real name must not end in a blank and five question marks.
std::optional<std::string_view> knownUnitTypeName(std::uint8_t code) {
  if (code >= kTableNames.size()) return std::nullopt;
  const std::string_view name = kTableNames[code];
  if (name.ends_with(" ?????")) return std::nullopt;
  return name;
}

}  // namespace keldorscan
