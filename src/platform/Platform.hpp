#pragma once

#include <memory>
#include <string>

#include "platform/Console.hpp"
#include "platform/MapFile.hpp"
#include "platform/ReportDestination.hpp"
#include "platform/SortStorage.hpp"

namespace keldorscan {

// The printer device names a report can be sent to.
enum class PrinterDevice { kPrn, kLpt1, kLpt2 };

// Everything the run needs from the operating system. The real one is
// PosixPlatform; tests put one of their own in its place.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual Console& console() = 0;
  // True when `name` finds an ordinary file (following symbolic links).
  virtual bool isExistingFile(const std::string& name) = 0;
  // Opens an existing map file for reading, held without sharing.
  virtual MapFileOpening openMapFile(const std::string& name) = 0;
  // Creates or empties the report file, held without sharing. Empty on failure.
  virtual std::unique_ptr<ReportDestination> openReportFile(const std::string& name) = 0;
  // Starts a print job on the device. Empty on failure.
  virtual std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) = 0;
  // Where the unit sort keeps its work files.
  virtual SortStorage& sortStorage() = 0;
};

}  // namespace keldorscan
