#pragma once

#include <utility>

#include "platform/Platform.hpp"
#include "platform/PosixConsole.hpp"
#include "platform/PrintSpooler.hpp"

namespace keldorscan {

// The real operating system: POSIX files, the process's console, the print
// spooler.
class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(PrinterQueues printerQueues) : printerQueues_(std::move(printerQueues)) {}

  Console& console() override { return console_; }
  bool isExistingFile(const std::string& name) override;
  MapFileOpening openMapFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openReportFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) override;

 private:
  PosixConsole console_;
  PrinterQueues printerQueues_;
};

}  // namespace keldorscan
