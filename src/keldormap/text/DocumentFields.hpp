#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keldormap/text/MapDocument.hpp"

// The map document's fields as build reads them: its keys, its numbers,
// hexadecimal digits, names and amounts, each read here and only here.
namespace keldorscan::keldormap::document {

// The fields an entry may hold; a player field is one, whichever section.
enum class Field : std::uint8_t {
  kTag,
  kLength,
  kGap,
  kHex,
  kText,
  kWord,
  kRows,
  kColumns,
  kPlayers,
  kTiles,
  kUnits,
  kCount
};

// A key of an entry: its field and, where only one section has the field,
// that section.
struct EntryKey {
  Field field;
  const SectionFields* owner = nullptr;
  std::string_view name;
};

// The key of an entry, or of a unit object; none for a key of neither.
std::optional<EntryKey> entryKey(std::string_view name);
std::optional<UnitKey> unitKey(std::string_view name);

// `text` in quotes, cut after 32 bytes, for a fault.
std::string quoted(std::string_view text);

// `text` with each line feed as \x0A, as printableText shows the other
// control bytes: a text of the document in a fault. A fault's own line
// ends (the excerpt under a syntax fault) stand for lines of the error
// output, so a line feed of the document's must not pass as one.
std::string withinOneLine(std::string_view text);

// A JSON number as a whole number that fits in 64 bits: any spelling of an
// exact integer (12, 12.0, 1.2e1, 120e-1, -0); none for a fraction, a
// negative number or one past 64 bits.
std::optional<std::uint64_t> wholeNumber(std::string_view text);

// The value of a hexadecimal digit, either case; -1 for any other byte.
int hexDigit(char c);

// The code a value's name stands for; without one, the fault that says why
// ("\"winter2\" is not a tileset: ...", or the two codes sharing it).
struct NamedValue {
  std::optional<std::uint16_t> code;
  std::string fault;
};
NamedValue codeOfDocumentName(NamedField field, std::string_view name);

// A gold mine's or oil patch's value byte from its amount (value x 2500);
// none when no value gives the amount exactly, and then amountFault says
// which values come nearest.
std::optional<std::uint8_t> valueOfAmount(std::uint64_t amount);
std::string amountFault(std::uint64_t amount);

}  // namespace keldorscan::keldormap::document
