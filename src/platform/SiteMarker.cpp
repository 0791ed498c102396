/*
 * Turns the entries of a site marker's list into text lines and reads them back. Escaping leaves a
 * raw tab only between name and record, and a raw line end only at the end, so the parser can
 * split at the first raw tab it meets. Writer and parser must therefore change together.
 */
#include "platform/SiteMarker.hpp"

#include <charconv>

namespace keldorscan {

namespace {

// Reads a decimal number at the front of `text` into `value`, and the
// character `after` it; false when there is none.
template <typename Number>
bool takeNumber(std::string_view& text, Number& value, char after) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The test against `end` comes before `*stop` is read, since a number may run to the end of the
  // view, which need not have a character after it.
  if (error != std::errc() || stop == text.data() || stop == end || *stop != after) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

}  // namespace

void appendMarkerLine(std::string& text, std::string_view name,
                      const std::optional<FileRecord>& record) {
  for (const char c : name) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else {
      text += c;
    }
  }
  if (record) {
    text += '\t';
    text += std::to_string(record->inode);
    text += ' ';
    text += std::to_string(record->size);
    text += ' ';
    text += std::to_string(record->changedSeconds);
    text += '.';
    const std::string nanoseconds = std::to_string(record->changedNanoseconds);
    // Pads to nine digits, the width the parser insists on: 5000 becomes "000005000". The min
    // keeps the unsigned subtraction from wrapping when the number has ten digits.
    text.append(9 - std::min<std::size_t>(9, nanoseconds.size()), '0');
    text += nanoseconds;
  }
  text += '\n';
}

std::optional<MarkerLine> parseMarkerLine(std::string_view line) {
  MarkerLine parsed;
  std::size_t at = 0;
  for (; at < line.size() && line[at] != '\t'; ++at) {
    if (line[at] != '\\') {
      parsed.name += line[at];
      continue;
    }
    // Steps onto the escaped character; a backslash that ends the line escapes nothing, so the
    // line is refused.
    if (++at == line.size()) return std::nullopt;
    switch (line[at]) {
      case '\\':
        parsed.name += '\\';
        break;
      case 'n':
        parsed.name += '\n';
        break;
      case 't':
        parsed.name += '\t';
        break;
      default:
        return std::nullopt;
    }
  }
  if (parsed.name.empty()) return std::nullopt;
  if (at == line.size()) return parsed;
  if (parsed.name.back() == '/') return std::nullopt;  // a folder has no record
  std::string_view rest = line.substr(at + 1);
  FileRecord record;
  // "12 340 5.000005000" gives 12, 340 and 5 and leaves "000005000", exactly nine characters.
  if (!takeNumber(rest, record.inode, ' ') || !takeNumber(rest, record.size, ' ') ||
      !takeNumber(rest, record.changedSeconds, '.') || rest.size() != 9) {
    return std::nullopt;
  }
  const auto [stop, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), record.changedNanoseconds);
  if (error != std::errc() || stop != rest.data() + rest.size() ||
      record.changedNanoseconds >= 1'000'000'000U) {
    return std::nullopt;
  }
  parsed.record = record;
  return parsed;
}

}  // namespace keldorscan
