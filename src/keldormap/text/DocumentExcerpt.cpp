#include "keldormap/text/DocumentExcerpt.hpp"

#include <algorithm>
#include <deque>

#include "keldormap/text/DocumentStream.hpp"

namespace keldorscan::keldormap {

namespace {

// A byte that starts a character of UTF-8 (or stands alone, not UTF-8).
bool startsCharacter(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

char shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F ? ' ' : c;
}

}  // namespace

std::string documentExcerpt(MapFile& document, std::uint64_t size, std::uint64_t offset) {
  DocumentStream stream(document, size);
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  // The line's characters before the offset, the last kExcerptBefore of
  // them, and whether any went before those.
  std::deque<std::string> before;
  bool cutBefore = false;
  for (std::uint64_t at = 0; at < offset && at < size; ++at) {
    const char c = stream.Take();
    if (c == '\n') {
      ++line;
      column = 1;
      before.clear();
      cutBefore = false;
      continue;
    }
    ++column;
    if (startsCharacter(c) || before.empty()) {
      before.emplace_back(1, shown(c));
      if (before.size() > kExcerptBefore) {
        before.pop_front();
        cutBefore = true;
      }
    } else {
      before.back().push_back(c);
    }
  }
  std::string text = cutBefore ? "..." : "";
  std::size_t caret = text.size();
  for (const std::string& character : before) {
    text += character;
    ++caret;
  }
  // From the offset on, to the line's end or kExcerptAfter characters.
  std::size_t after = 0;
  for (std::uint64_t at = offset; at < size; ++at) {
    const char c = stream.Take();
    if (c == '\n' || c == '\r') break;
    if (startsCharacter(c) && ++after > kExcerptAfter) {
      text += "...";
      break;
    }
    text.push_back(shown(c));
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + "\n  " + text +
         "\n  " + std::string(caret, ' ') + "^";
}

}  // namespace keldorscan::keldormap
