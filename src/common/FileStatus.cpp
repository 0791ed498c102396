/*
 * Builds the status display in a string filled with the sign, whose last four characters
 * writeZeroPadded then overwrites.
 */
#include "common/FileStatus.hpp"

#include "common/NumberForms.hpp"

namespace keldorscan {

std::string formatFileStatus(std::int32_t status) {
  const bool negative = status < 0;
  // Widened before negating, because the lowest 32-bit value has no positive counterpart.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(status))
               : static_cast<std::uint64_t>(status);
  std::string shown(5, negative ? '-' : '+');
  writeZeroPadded(shown.data() + 1, magnitude, 4);
  return shown;
}

}  // namespace keldorscan
