/*
 * Gathers finished report lines in a buffer and passes them to the destination in large blocks,
 * and also opens that destination from the output name field. Lines go from line_ through
 * writeReportLine into pending_, which flushPending empties; closeReport sends the remainder
 * before it closes.
 */
#include "run/ReportWriter.hpp"

#include <algorithm>

#include "common/FatalError.hpp"
#include "run/NameField.hpp"

namespace keldorscan {

namespace {
// Buffered report bytes are handed to the destination in blocks of this size.
constexpr std::size_t kFlushSize = 1 << 16;
}  // namespace

ReportWriter::ReportWriter(std::unique_ptr<ReportDestination> destination)
    : destination_(std::move(destination)) {
  // Before a line is added the buffer holds less than kFlushSize, and a line adds at most two
  // bytes per column plus CR LF, so this room is enough without growing.
  pending_.reserve(kFlushSize + 2 * kReportWidth + 2);
}

void ReportWriter::writeReportLine() {
  const std::string_view text = line_.text();
  const std::size_t last = text.find_last_not_of(' ');
  const std::size_t length = last == std::string_view::npos ? 0 : last + 1;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    // The cast keeps bytes from 128 up from counting as negative where char is signed. A, tab, B
    // is written as A, NUL, tab, B.
    if (static_cast<unsigned char>(c) < 32) pending_.push_back('\0');
    pending_.push_back(c);
  }
  pending_.append("\r\n");
  // Tested only after the line end, so a block always holds whole lines and may be somewhat longer
  // than kFlushSize.
  if (pending_.size() >= kFlushSize) flushPending();
}

void ReportWriter::flushPending() {
  if (pending_.empty()) return;
  if (!destination_->write(pending_)) fatalFileError(FatalError::kReportWriteFailed);
  pending_.clear();
}

void ReportWriter::closeReport() {
  if (closed_) return;
  flushPending();
  // Set before the close, so that a later call returns at once even when the close fails.
  closed_ = true;
  if (!destination_->close()) fatalFileError(FatalError::kReportCloseFailed);
}

// "PRN X" is no printer: its name is 3 characters long, but its last non-blank ends at 5.
bool isPrinterName(std::string_view outputNameField, PrinterDevice& device) {
  const std::string_view name = fileSystemName(outputNameField);
  // All 64 characters take part: the device name followed only by blanks.
  if (name.size() != outputNameField.find_last_not_of(' ') + 1) return false;
  if (name == "PRN") {
    device = PrinterDevice::kPrn;
  } else if (name == "LPT1") {
    device = PrinterDevice::kLpt1;
  } else if (name == "LPT2") {
    device = PrinterDevice::kLpt2;
  } else {
    return false;
  }
  return true;
}

std::unique_ptr<ReportWriter> openReport(Platform& platform, std::string_view outputNameField) {
  PrinterDevice device{};
  std::unique_ptr<ReportDestination> destination =
      isPrinterName(outputNameField, device)
          ? platform.openPrinter(device)
          : platform.openReportFile(std::string(fileSystemName(outputNameField)));
  if (!destination) fatalFileError(FatalError::kReportOpenFailed);
  return std::make_unique<ReportWriter>(std::move(destination));
}

}  // namespace keldorscan
