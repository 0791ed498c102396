#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/ReportLine.hpp"
#include "platform/Platform.hpp"
#include "platform/ReportDestination.hpp"

namespace keldorscan {

// Owns the report destination and the one ReportLine that every line of the
// report passes through. A line is written as its columns up to the last
// one that is not a blank, each byte below 32 preceded by a NUL byte, then
// CR LF. Output is buffered; any failure of the destination, at a write or
// at the close, is the fatal stop.
class ReportWriter {
 public:
  explicit ReportWriter(std::unique_ptr<ReportDestination> destination);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  ReportLine& line() { return line_; }

  // Writes the current line; the line itself is left as it is.
  void writeReportLine();
  // Writes what is buffered and closes the destination.
  void closeReport();

 private:
  void flushPending();

  std::unique_ptr<ReportDestination> destination_;
  ReportLine line_;
  std::unique_ptr<char[]> pending_;
  std::size_t pendingSize_ = 0;
  bool closed_ = false;
};

// True when the 64-character output name field is one of the printer device
// names followed only by blanks; `device` then names it.
bool isPrinterName(std::string_view outputNameField, PrinterDevice& device);

// Opens the report destination named by the (upper-case) output name field:
// a printer device, or else the file named by the field up to its first blank.
std::unique_ptr<ReportWriter> openReport(Platform& platform, std::string_view outputNameField);

}  // namespace keldorscan
