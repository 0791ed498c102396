/*
 * Turns one byte of text into the bitmap that draws it in a picture's legend. The shapes sit in
 * one table, which is not in byte order; a second table, filled at compile time, gives for each of
 * the 256 byte values a position in the first. A lookup is therefore two array reads, with no
 * search and no failure case. A new character needs only a new entry in the font table, since the
 * index is built from it.
 */
#include "keldormap/picture/LegendFont.hpp"

#include <array>
#include <utility>

namespace keldorscan::keldormap {

namespace {

// Capital and small letters are separate entries, and only r, t and x have a small shape, so other
// small letters come out as question marks.
struct FontEntry {
  char character;
  // Seven rows from top to bottom. In 'L', six rows of 0b10000 draw the stem at the left edge and
  // the last, 0b11111, draws the foot across all five columns.
  Glyph rows;
};

// clang-format off
constexpr std::array kFont{
    FontEntry{'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    FontEntry{'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    FontEntry{'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    FontEntry{'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    FontEntry{'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    FontEntry{'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    FontEntry{'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    FontEntry{'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    FontEntry{'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    FontEntry{'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    FontEntry{'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    FontEntry{'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    FontEntry{'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    FontEntry{'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    FontEntry{'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    FontEntry{'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    FontEntry{'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    FontEntry{'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    FontEntry{'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    FontEntry{'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    FontEntry{'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    FontEntry{'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    FontEntry{'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    FontEntry{'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    FontEntry{'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    FontEntry{'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    FontEntry{'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    FontEntry{'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    FontEntry{'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    FontEntry{'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    FontEntry{'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    FontEntry{'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    FontEntry{'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    FontEntry{'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    FontEntry{'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    FontEntry{'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    FontEntry{' ', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b00000}},
    FontEntry{'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    FontEntry{'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    FontEntry{',', {0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b00100, 0b01000}},
    FontEntry{':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    FontEntry{'/', {0b00000, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b00000}},
    FontEntry{'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    FontEntry{')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
    FontEntry{'"', {0b01010, 0b01010, 0b01010, 0b00000, 0b00000, 0b00000, 0b00000}},
    FontEntry{'*', {0b00000, 0b00100, 0b10101, 0b01110, 0b10101, 0b00100, 0b00000}},
    FontEntry{'@', {0b01110, 0b10001, 0b00001, 0b01101, 0b10101, 0b10101, 0b01110}},
    FontEntry{'`', {0b01000, 0b00100, 0b00010, 0b00000, 0b00000, 0b00000, 0b00000}},
    FontEntry{'r', {0b00000, 0b00000, 0b10110, 0b11001, 0b10000, 0b10000, 0b10000}},
    FontEntry{'t', {0b01000, 0b01000, 0b11100, 0b01000, 0b01000, 0b01001, 0b00110}},
    FontEntry{'x', {0b00000, 0b00000, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001}},
    FontEntry{'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b00000, 0b00100}},
};
// clang-format on

// The glyph of every byte, found once.
constexpr auto kGlyphIndex = [] {
  // Positions are held in one byte, so the font can have at most 256 entries before the casts
  // below lose part of a position.
  std::array<std::uint8_t, 256> index{};
  // The place of '?' is looked up, so entries can be added or reordered freely. Without a '?'
  // entry this would stay 0, and missing characters would be drawn as 'A', the first entry.
  std::uint8_t unknown = 0;
  for (std::size_t i = 0; i < kFont.size(); ++i) {
    if (kFont[i].character == '?') unknown = static_cast<std::uint8_t>(i);
  }
  // Must come before the loop that follows, which overwrites only the bytes the font has. 'A',
  // byte 65, ends with position 0, while 'a', byte 97, keeps that of '?', 51.
  index.fill(unknown);
  for (std::size_t i = 0; i < kFont.size(); ++i) {
    // A character entered twice gets its later entry.
    index[static_cast<unsigned char>(kFont[i].character)] = static_cast<std::uint8_t>(i);
  }
  return index;
}();

}  // namespace

// The reference points into constant data that lasts as long as the program, so a caller may keep
// it.
const Glyph& glyphOf(char character) {
  // Where char is signed, byte 0xE9 is -23 and would become a huge index without the cast; with it
  // the index is 233. A two-byte UTF-8 character is two lookups, and so two question marks.
  return kFont[kGlyphIndex[static_cast<unsigned char>(character)]].rows;
}

}  // namespace keldorscan::keldormap
