#pragma once

#include <memory>
#include <string_view>

#include "classic/ReportLine.hpp"
#include "platform/PendingOutput.hpp"
#include "platform/ReportDestination.hpp"

namespace keldorscan {

// Owns the report destination and the one ReportLine that every line of the
// report passes through. A line is written as its columns up to the last
// one that is not a blank, each byte below 32 preceded by a NUL byte, then
// CR LF. Output is buffered; any failure of the destination, at a write or
// at the close, is the fatal stop.
//
// Buffering never shows: the run hands the buffered lines over with flush()
// before the console shows anything more and before a fatal stop, so that a
// failing write is met where writing every line at once would meet it, and a
// stop keeps every line written before it. A signal that ends the process
// finds the buffered lines in the destination's record of them (see
// ReportDestination::keepOnTermination), which is kept true line by line.
class ReportWriter {
 public:
  explicit ReportWriter(std::unique_ptr<ReportDestination> destination);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  ReportLine& line() { return line_; }

  // Writes the current line; the line itself is left as it is.
  void writeReportLine();
  // Hands the buffered lines to the destination; a failure is the fatal stop.
  void flush() {
    if (pendingSize_ != 0) flushPending();
  }
  // Writes what is buffered and closes the destination.
  void closeReport();

 private:
  void flushPending();

  std::unique_ptr<ReportDestination> destination_;
  ReportLine line_;
  std::unique_ptr<char[]> pending_;
  std::size_t pendingSize_ = 0;
  // The first pendingSize_ bytes of pending_, for a terminating signal;
  // given up before the buffer goes.
  PendingOutput pendingRecord_;
  bool closed_ = false;
};

}  // namespace keldorscan
