#pragma once

#include <utility>

#include "platform/Platform.hpp"
#include "platform/PosixConsole.hpp"
#include "platform/PosixSortStorage.hpp"
#include "platform/PrintSpooler.hpp"
#include "platform/TerminationSignals.hpp"

namespace keldorscan {

// The real operating system: POSIX files, the process's console, the print
// spooler. The unit sort's work files and the report of a print job are kept
// in `temporaryDirectory`. A signal that ends the process writes out first
// what the console and the report hold (`signals`).
class PosixPlatform final : public Platform {
 public:
  PosixPlatform(TerminationSignals& signals, PrinterQueues printerQueues,
                std::string temporaryDirectory)
      : signals_(signals),
        printerQueues_(std::move(printerQueues)),
        temporaryDirectory_(std::move(temporaryDirectory)),
        sortStorage_(temporaryDirectory_) {
    console_.keepOnTermination(signals_);
  }

  Console& console() override { return console_; }
  bool isExistingFile(const std::string& name) override;
  MapFileOpening openMapFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openReportFile(const std::string& name) override;
  std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) override;
  SortStorage& sortStorage() override { return sortStorage_; }

 private:
  TerminationSignals& signals_;
  PosixConsole console_;
  PrinterQueues printerQueues_;
  std::string temporaryDirectory_;
  PosixSortStorage sortStorage_;
};

}  // namespace keldorscan
