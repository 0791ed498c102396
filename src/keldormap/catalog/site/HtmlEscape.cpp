#include "keldormap/catalog/site/HtmlEscape.hpp"

#include <array>

#include "common/Utf8.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// A character of a text, or a byte of it that is not part of one.
struct Character {
  std::size_t length = 1;
  std::uint32_t point = 0;  // the byte, when it is not part of a character
  bool valid = false;
};

Character characterAt(std::string_view text, std::size_t at) {
  const Utf8Character character = utf8CharacterAt(text, at);
  if (character.length == 0) return {1, static_cast<unsigned char>(text[at]), false};
  return {character.length, character.point, true};
}

bool isEscaped(const Character& character) {
  return !character.valid || isInvisibleCharacter(character.point);
}

enum class Place { kText, kAttribute, kScript };

// The escape's backslash, in a script's string literal as "\\".
void appendEscapeOf(std::string& out, const Character& character, Place place) {
  const std::string_view backslash = place == Place::kScript ? "\\\\" : "\\";
  const auto hex = [&out](std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
      out += kHexDigits[(value >> shift) & 0xF];
    }
  };
  if (!character.valid || character.point < 0x80) {
    out += backslash;
    out += 'x';
    hex(character.point, 2);
  } else if (character.point <= 0xFFFF) {
    out += backslash;
    out += 'u';
    hex(character.point, 4);
  } else {
    out += backslash;
    out += 'U';
    hex(character.point, 8);
  }
}

// Whether a backslash before `at` could be read as the start of an escape.
bool backslashNeedsDoubling(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const char next = text[at];
  return next == '\\' || next == 'x' || next == 'u' || next == 'U' ||
         isEscaped(characterAt(text, at));
}

// The character reference of a character that would end or change `place`;
// empty for one that goes as it is.
std::string_view reference(Place place, std::uint32_t point) {
  if (place == Place::kScript) {
    // Within a string literal: its quote and the backslash, which a shown
    // text holds as itself (the escapes are text too), and '<', so that no
    // "</script" or "<!--" is ever in a script.
    switch (point) {
      case '"':
        return "\\\"";
      case '\\':
        return "\\\\";
      case '<':
        return "\\u003C";
      default:
        return {};
    }
  }
  switch (point) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return place == Place::kAttribute ? "&quot;" : "";
    case '\'':
      return place == Place::kAttribute ? "&#39;" : "";
    default:
      return {};
  }
}

// The bytes that go as they are in every place: printable ASCII but the
// characters of a reference and the backslash. Most texts are all of them.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (unsigned byte = 0x20; byte < 0x7F; ++byte) plain[byte] = true;
  for (const unsigned char byte : std::string_view("&<>\"'\\")) plain[byte] = false;
  return plain;
}();

void appendVisible(std::string& out, std::string_view text, Place place) {
  out.reserve(out.size() + text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t plainEnd = at;
    while (plainEnd < text.size() && kPlainBytes[static_cast<unsigned char>(text[plainEnd])]) {
      ++plainEnd;
    }
    out.append(text.substr(at, plainEnd - at));
    at = plainEnd;
    if (at == text.size()) break;
    const Character character = characterAt(text, at);
    const std::string_view bytes = text.substr(at, character.length);
    at += character.length;
    if (isEscaped(character)) {
      appendEscapeOf(out, character, place);
    } else if (const std::string_view replaced = reference(place, character.point);
               !replaced.empty()) {
      out += replaced;
    } else {
      out += bytes;
    }
    if (character.point == '\\' && backslashNeedsDoubling(text, at)) {
      out += place == Place::kScript ? "\\\\" : "\\";
    }
  }
}

}  // namespace

bool isInvisibleCharacter(std::uint32_t point) {
  // The controls, C0 (tab and line feed too: on a page they look like a
  // blank), DEL and C1.
  if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return true;
  // The format characters that show as nothing (bidirectional controls
  // among them), the line and paragraph separators, and the fillers.
  constexpr std::uint32_t kRanges[][2] = {
      {0x00AD, 0x00AD},    // soft hyphen
      {0x034F, 0x034F},    // combining grapheme joiner
      {0x061C, 0x061C},    // Arabic letter mark
      {0x115F, 0x1160},    // Hangul fillers
      {0x180E, 0x180E},    // Mongolian vowel separator
      {0x200B, 0x200F},    // zero width space and joiners, direction marks
      {0x2028, 0x202E},    // line and paragraph separators, bidirectional embeddings
      {0x2060, 0x2064},    // word joiner, invisible operators
      {0x2066, 0x206F},    // bidirectional isolates, deprecated format characters
      {0x3164, 0x3164},    // Hangul filler
      {0xFEFF, 0xFEFF},    // zero width no-break space
      {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
      {0xFFF9, 0xFFFB},    // interlinear annotation
      {0x1BCA0, 0x1BCA3},  // shorthand format controls
      {0x1D173, 0x1D17A},  // musical format controls
      {0xE0000, 0xE007F},  // tags
  };
  for (const auto& range : kRanges) {
    if (point >= range[0] && point <= range[1]) return true;
  }
  return false;
}

void appendHtmlText(std::string& out, std::string_view text) {
  appendVisible(out, text, Place::kText);
}

void appendHtmlAttribute(std::string& out, std::string_view text) {
  appendVisible(out, text, Place::kAttribute);
}

void appendScriptText(std::string& out, std::string_view text) {
  out += '"';
  appendVisible(out, text, Place::kScript);
  out += '"';
}

void appendUrlSegment(std::string& out, std::string_view segment) {
  for (const char character : segment) {
    const auto byte = static_cast<unsigned char>(character);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += character;
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    }
  }
}

}  // namespace keldorscan::keldormap
