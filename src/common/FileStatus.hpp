#pragma once

#include <cstdint>
#include <string>

namespace keldorscan {

// File-service status of the map file: 0 for success, otherwise a high byte
// holding the character "9" and a low byte holding an error number.
inline constexpr std::int32_t kStatusBase = 0x3900;

constexpr std::int32_t fileStatus(std::uint8_t errorNumber) {
  return kStatusBase + errorNumber;
}

// Error numbers of a failed open of the map file.
enum class OpenError : std::uint8_t {
  kInvalidName = 4,
  kDirectoryNotFound = 9,
  kFileNotFound = 13,
  kTooManyOpenFiles = 14,
  kAccessDenied = 21,
  kOtherFailure = 24,
  kWriteProtected = 30,
  kDriveNotReady = 33,
  kInUse = 65,
};

// Read failures of the map file.
inline constexpr std::int32_t kStatusShortRead = fileStatus(0x12);   // 14610
inline constexpr std::int32_t kStatusReadFailed = fileStatus(0x18);  // 14616

// The five-character display of a status: a sign and the four low-order
// decimal digits of its magnitude, "+4605" for 14605.
std::string formatFileStatus(std::int32_t status);

}  // namespace keldorscan
