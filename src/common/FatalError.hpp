#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keldorscan {

// The numbers of the fatal stop: a failure of the report destination, of the
// storage of the unit sort, or of the memory. They appear as
// "Run time error number: NNN".
enum class FatalError : std::uint8_t {
  kReportOpenFailed = 1,    // the report file or printer cannot be opened
  kReportWriteFailed = 2,   // a report write failed (device full, printer gone)
  kReportCloseFailed = 3,   // the report close failed, or the printer job did not finish
  kSortStorageCreate = 10,  // no temporary file for the unit sort could be made
  kSortStorageWrite = 11,   // writing a sorted run failed (for instance no space)
  kSortStorageRead = 12,    // reading a sorted run back failed
  kMemoryExhausted = 13,    // memory ran out: the unit sort's working memory, or any other
};

// Thrown by fatalFileError and caught by the run driver, which writes the
// message to the error output and ends the run with exit status 32. Thrown,
// rather than exiting on the spot, so that the whole run can be driven in
// tests and under a fuzzer.
struct FatalStop {
  FatalError error;
};

[[noreturn]] inline void fatalFileError(FatalError error) {
  throw FatalStop{error};
}

// The message of the fatal stop for the error output: a line end, "Run time
// error number: ", the number in three digits, a blank and a line end. Made
// without allocating, since memory may be what ran out.
class FatalStopMessage {
 public:
  explicit constexpr FatalStopMessage(FatalError error) {
    constexpr std::string_view kFrame = "\nRun time error number: 000 \n";
    static_assert(kFrame.size() == kSize);
    const auto number = static_cast<unsigned>(error);
    for (std::size_t i = 0; i < kSize; ++i) text_[i] = kFrame[i];
    text_[kDigits] = static_cast<char>('0' + number / 100);
    text_[kDigits + 1] = static_cast<char>('0' + number / 10 % 10);
    text_[kDigits + 2] = static_cast<char>('0' + number % 10);
  }

  constexpr std::string_view text() const { return {text_.data(), text_.size()}; }

 private:
  static constexpr std::size_t kSize = 29;
  static constexpr std::size_t kDigits = 24;
  std::array<char, kSize> text_{};
};

}  // namespace keldorscan
