/*
 * Turns the output name field into an open report: isPrinterName chooses between printer and file,
 * and openReport hands the resulting destination to a new ReportWriter, which owns it.
 */
#include "run/ReportOpening.hpp"

#include <string>

#include "common/FatalError.hpp"
#include "run/NameField.hpp"

namespace keldorscan::run {

bool isPrinterName(std::string_view outputNameField, PrinterDevice& device) {
  const std::string_view name = fileSystemName(outputNameField);
  // All 64 characters take part: the device name followed only by blanks.
  if (name.size() != outputNameField.find_last_not_of(' ') + 1) return false;
  // An all-blank field also gets here, since npos + 1 wraps to 0, the size of its empty name; it
  // matches no device and returns false, leaving `device` untouched.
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

}  // namespace keldorscan::run
