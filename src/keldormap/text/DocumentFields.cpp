/*
 * Turns the raw keys, numbers, names and amounts of a map document into the values a build works
 * with. The functions share no state and need no order of calls; what cannot be converted comes
 * back as an empty optional, or as -1 for a hexadecimal digit. The fault texts for names and
 * amounts are made here as well, and a name from the document goes into them through quoted and
 * withinOneLine, so that its line feeds cannot split the message.
 */
#include "keldormap/text/DocumentFields.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "format/DerivedValues.hpp"

namespace keldorscan::keldormap::document {

// The name in the result is the constant's or the table's, not the argument's, so it does not
// depend on the caller's buffer.
std::optional<EntryKey> entryKey(std::string_view name) {
  if (name == kTag) return EntryKey{Field::kTag, nullptr, kTag};
  if (name == kLength) return EntryKey{Field::kLength, nullptr, kLength};
  if (name == kGap) return EntryKey{Field::kGap, nullptr, kGap};
  if (name == kHex) return EntryKey{Field::kHex, nullptr, kHex};
  // The map size section has two keys but one field name in kSectionFields, which gives kRows
  // below; its second key is matched here and given the same owner.
  if (name == kColumns) {
    return EntryKey{Field::kColumns, document::sectionFields(kMapSizeTag), kColumns};
  }
  for (const SectionFields& fields : kSectionFields) {
    if (fields.field != name) continue;
    switch (fields.kind) {
      case PayloadKind::kText:
        // No owner: a text key does not tell which section it belongs to.
        return EntryKey{Field::kText, nullptr, fields.field};
      case PayloadKind::kWord:
        return EntryKey{Field::kWord, &fields, fields.field};
      case PayloadKind::kMapSize:
        return EntryKey{Field::kRows, &fields, fields.field};
      case PayloadKind::kPlayers:
        return EntryKey{Field::kPlayers, &fields, fields.field};
      case PayloadKind::kTiles:
        return EntryKey{Field::kTiles, &fields, fields.field};
      case PayloadKind::kUnits:
        return EntryKey{Field::kUnits, &fields, fields.field};
    }
  }
  return std::nullopt;
}

std::optional<UnitKey> unitKey(std::string_view name) {
  // The keys start with different letters: one comparison finds the key.
  for (std::size_t n = 0; n < kUnitKeys.size(); ++n) {
    const std::string_view key = kUnitKeys[n];
    if (!name.empty() && name[0] == key[0]) {
      // The index becomes the UnitKey, so kUnitKeys must keep the order of the enum.
      return name == key ? std::optional(static_cast<UnitKey>(n)) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 32;
  std::string shown(1, '"');
  // The cut comes before the escaping: 32 bytes of the text are kept, and each line feed among
  // them then takes four characters.
  shown.append(withinOneLine(text.substr(0, kShown))).append(text.size() > kShown ? "...\"" : "\"");
  return shown;
}

std::string withinOneLine(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      shown += "\\x0A";
    } else {
      shown += c;
    }
  }
  return shown;
}

// A JSON number as a whole number that fits in 64 bits; empty when it is
// negative, has a fraction or an exponent, or is larger.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  // The JSON grammar, which the parser has checked: -?INT(.FRACTION)?(e[+-]?EXP)?
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::size_t exponentAt = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exponentAt);
  std::int64_t exponent = 0;
  if (exponentAt != std::string_view::npos) {
    std::string_view digits = text.substr(exponentAt + 1);
    bool down = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      down = digits[0] == '-';
      digits.remove_prefix(1);
    }
    // An exponent of more than 9 digits leaves a whole number only for a
    // mantissa of zero; capped, it gives the same answer.
    const std::string_view kept = digits.substr(0, 9);
    std::int64_t magnitude = 0;
    std::from_chars(kept.data(), kept.data() + kept.size(), magnitude);
    if (digits.size() > kept.size()) magnitude = 1'000'000'000;
    exponent = down ? -magnitude : magnitude;
  }
  // The mantissa's digits without its point, and the exponent moved past
  // the fraction's digits.
  std::string digits;
  const std::size_t point = mantissa.find('.');
  digits.append(mantissa.substr(0, point));
  if (point != std::string_view::npos) {
    const std::string_view fraction = mantissa.substr(point + 1);
    digits.append(fraction);
    // 1.2e1 becomes the digits 12 with exponent 1 - 1 = 0.
    exponent -= static_cast<std::int64_t>(fraction.size());
  }
  const std::size_t first = digits.find_first_not_of('0');
  // Tested before the sign, so that -0 is taken as 0 while -1 is refused.
  if (first == std::string::npos) return 0;  // zero, -0 and 0e5 among them
  if (negative) return std::nullopt;
  // The first digit is now not zero, so the loop below stops before digits is empty and back()
  // stays valid.
  digits.erase(0, first);
  // Trailing zeros taken back into the exponent.
  while (exponent < 0 && digits.back() == '0') {
    // 120e-1 goes from 120 with exponent -1 to 12 with exponent 0; 12.5 is 125 with exponent -1,
    // has no zero to give up and is refused as a fraction.
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0) return std::nullopt;  // a fraction
  // 2^64 has 20 digits.
  if (static_cast<std::uint64_t>(exponent) + digits.size() > 20) return std::nullopt;
  // The length test above must come first: without it, 1e999999999 would append almost a billion
  // zeros here.
  digits.append(static_cast<std::size_t>(exponent), '0');
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // A number of 20 digits can still be past 64 bits, as 99999999999999999999 is; from_chars then
  // reports an error.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

NamedValue codeOfDocumentName(NamedField field, std::string_view name) {
  const NameLookup lookup = codeOfName(field, name);
  switch (lookup.result) {
    case NameLookup::Result::kFound:
      return {lookup.code, {}};
    case NameLookup::Result::kShared:
      // A shared name is refused rather than settled by picking one code; the fault gives both, so
      // that the document can state the number.
      return {std::nullopt, quoted(name) + " names two " + std::string(namedFieldTitle(field)) +
                                " codes, " + std::to_string(lookup.sharedBy[0]) + " and " +
                                std::to_string(lookup.sharedBy[1]) + ": give the code"};
    case NameLookup::Result::kUnknown:
      break;
  }
  return {std::nullopt, quoted(name) + " is not a " + std::string(namedFieldTitle(field)) +
                            " name (keldormap(1) lists them), nor a number"};
}

std::optional<std::uint8_t> valueOfAmount(std::uint64_t amount) {
  // The range is tested before the cast, which would turn 640000 / 2500 = 256 into 0. An amount of
  // 5000 gives 2, and 0 gives 0.
  if (amount % kAmountPerValue != 0 || amount / kAmountPerValue > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(amount / kAmountPerValue);
}

std::string amountFault(std::uint64_t amount) {
  const std::uint64_t most = resourceAmountOf(0xFF);
  std::string fault = std::to_string(amount) + " is not an amount a value gives (0 to " +
                      std::to_string(most) + " by " + std::to_string(kAmountPerValue) + "): ";
  if (amount > most) return fault + "the nearest is " + std::to_string(most);
  // The division rounds down: 6000 / 2500 is 2, so the neighbours are 5000 and 7500. An amount
  // below the largest that is no multiple has its upper neighbour within the range too.
  const std::uint64_t below = amount / kAmountPerValue * kAmountPerValue;
  return fault + "the nearest are " + std::to_string(below) + " and " +
         std::to_string(below + kAmountPerValue);
}

}  // namespace keldorscan::keldormap::document
