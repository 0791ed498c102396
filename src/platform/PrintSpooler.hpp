#pragma once

#include <sys/types.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/ReportDestination.hpp"

namespace keldorscan {

// The print queue each printer device name is sent to. An empty name means
// the system's default destination.
struct PrinterQueues {
  std::string prn;
  std::string lpt1;
  std::string lpt2;

  const std::string& queueFor(PrinterDevice device) const;
};

// The words that start the spooler client for one report: `lp -s`, and
// `-d QUEUE` when a queue is named. The queue name is one word, whatever
// characters it holds.
std::vector<std::string> spoolerCommand(const std::string& queue);

// A print job: the spooler client, started directly (no shell), reads the
// report bytes from a pipe. Its own messages go to the program's error
// output. Writes fail once the client has gone (the program ignores SIGPIPE,
// so that this is a failed write and not its death by a signal); the close
// fails when the client ends with a non-zero status or by a signal.
class PrintSpooler final : public ReportDestination {
 public:
  // Starts `command`, its first word found on PATH. Empty when it cannot be
  // started.
  static std::unique_ptr<PrintSpooler> start(const std::vector<std::string>& command);

  // A job that was never closed was abandoned by a fatal stop: the client is
  // ended before it can submit the truncated report, and reaped.
  ~PrintSpooler() override;
  PrintSpooler(const PrintSpooler&) = delete;
  PrintSpooler& operator=(const PrintSpooler&) = delete;

  bool write(std::span<const char> bytes) override;
  // Ends the input and waits for the client to finish the job.
  bool close() override;

 private:
  PrintSpooler(pid_t child, int input) : child_(child), input_(input) {}

  pid_t child_;  // -1 once reaped
  int input_;    // the pipe's write end; -1 once closed
};

}  // namespace keldorscan
