#pragma once

#include "platform/Platform.hpp"
#include "platform/PosixConsole.hpp"

namespace keldorscan {

// The real operating system: POSIX files, the process's console.
class PosixPlatform final : public Platform {
 public:
  Console& console() override { return console_; }
  bool isExistingFile(const std::string& name) override;
  MapFileOpening openMapFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openReportFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) override;

 private:
  PosixConsole console_;
};

}  // namespace keldorscan
