/*
 * Overwrites a whole field, text first and blanks after, within the fixed columns.
 */
#include "classic/ReportLine.hpp"

#include <algorithm>

namespace keldorscan {

void ReportLine::placeField(std::size_t column, std::size_t width, std::string_view text) {
  if (column < 1 || column > kReportWidth) return;
  const std::size_t start = column - 1;
  // Column 130 with width 11 starts at index 129 and has room for 3.
  const std::size_t room = std::min(width, kReportWidth - start);
  const std::size_t copied = std::min(room, text.size());
  std::copy_n(text.data(), copied, columns_.data() + start);
  std::fill(columns_.data() + start + copied, columns_.data() + start + room, ' ');
}

}  // namespace keldorscan
