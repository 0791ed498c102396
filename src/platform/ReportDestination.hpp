#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/ByteSink.hpp"
#include "platform/PendingOutput.hpp"

namespace keldorscan {

// Where the report bytes go: a file or a printer, a byte sink with an end.
// The report writer does its own buffering; each write hands over a large
// block. The classic report tells a failed write by its fatal stop's
// number, not in words: failure() is empty unless a destination has words
// of its own.
class ReportDestination : public ByteSink {
 public:
  std::string failure() const override { return {}; }
  // Ends the report; false when the close (or the print job) failed.
  virtual bool close() = 0;
  // Has a signal that ends the process write out first the bytes that
  // `pending` records: those that the report writer holds for this
  // destination. A destination that the process does not outlive, or one
  // that is better left without them, leaves it.
  virtual void keepOnTermination(PendingOutput& pending) { static_cast<void>(pending); }
};

}  // namespace keldorscan
