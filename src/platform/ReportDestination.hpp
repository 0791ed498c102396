#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/PendingOutput.hpp"

namespace keldorscan {

// Where the report bytes go: a file or a printer. The report writer does its
// own buffering; each call here hands over a large block.
class ReportDestination {
 public:
  virtual ~ReportDestination() = default;
  // Appends all of `bytes`; false when they could not all be written.
  virtual bool write(std::span<const char> bytes) = 0;
  // Ends the report; false when the close (or the print job) failed.
  virtual bool close() = 0;
  // Has a signal that ends the process write out first the bytes that
  // `pending` records: those that the report writer holds for this
  // destination. A destination that the process does not outlive, or one
  // that is better left without them, leaves it.
  virtual void keepOnTermination(PendingOutput& pending) { static_cast<void>(pending); }
};

}  // namespace keldorscan
