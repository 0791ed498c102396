#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace keldorscan {

inline constexpr std::size_t kReportWidth = 132;

// The one line buffer of the report, columns 1 to 132. A producer sets every
// column it needs and asks the report writer to write it; writing does not
// clear it. Bytes taken from the map file are held as they are.
class ReportLine {
 public:
  ReportLine() { clear(); }

  // Sets every column to a blank.
  void clear() { columns_.fill(' '); }

  // Places `text` from the 1-based `column`, padded with blanks (or cut) to
  // `width` columns. Nothing is placed beyond column 132.
  void placeField(std::size_t column, std::size_t width, std::string_view text);

  // Places `text` from the 1-based `column`, as long as it is.
  void placeText(std::size_t column, std::string_view text) {
    placeField(column, text.size(), text);
  }

  // All 132 columns, trailing blanks included.
  std::string_view text() const { return {columns_.data(), columns_.size()}; }

  char& column(std::size_t column) { return columns_[column - 1]; }

 private:
  std::array<char, kReportWidth> columns_;
};

}  // namespace keldorscan
