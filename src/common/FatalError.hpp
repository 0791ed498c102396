#pragma once

#include <cstdint>

namespace keldorscan {

// The numbers of the fatal stop: a failure of the report destination or of
// the storage of the unit sort. They appear as "Run time error number: NNN".
enum class FatalError : std::uint8_t {
  kReportOpenFailed = 1,      // the report file or printer cannot be opened
  kReportWriteFailed = 2,     // a report write failed (device full, printer gone)
  kReportCloseFailed = 3,     // the report close failed, or the printer job did not finish
  kSortStorageCreate = 10,    // no temporary file for the unit sort could be made
  kSortStorageWrite = 11,     // writing a sorted run failed (for instance no space)
  kSortStorageRead = 12,      // reading a sorted run back failed
  kSortMemoryExhausted = 13,  // the unit sort could not get its working memory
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

}  // namespace keldorscan
