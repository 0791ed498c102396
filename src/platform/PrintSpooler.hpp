#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.hpp"
#include "platform/ReportDestination.hpp"
#include "platform/TerminationSignals.hpp"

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

// Where `name` is found as a program to start: `name` itself when it holds
// a slash, otherwise the first executable ordinary file of that name in the
// directories of `searchPath` (the value of PATH; an empty entry is the
// working directory, and without a value the system's default path is
// searched). Empty when there is none.
std::optional<std::string> findProgram(const std::string& name, const char* searchPath);

// A print job: the spooler client, started directly (no shell), with the
// report bytes as its standard input. Its own messages go to the program's
// error output. The close fails when the client cannot be started or ends
// with a non-zero status or by a signal.
//
// A job made by startAtClose() keeps the report in a file and starts the
// client only at the close, with the whole report: the client submits what
// it reads once its input ends, so a run stopped at any moment, by a fatal
// stop or by a signal, leaves either no job or the whole report. A job made
// by start() hands the report over through a pipe as it is written, for
// when no file can be had; a fatal stop then ends the client before it
// submits, but a signal that kills the program leaves it the report so far.
class PrintSpooler final : public ReportDestination {
 public:
  // A job whose client, `command` started as `program` (as findProgram()
  // gives it), is started at the close with the whole report. `reportFile`
  // is an empty file open for reading and writing, which the job takes
  // over; a write fails when the file cannot take the bytes. With
  // `signals`, a signal that ends the process writes the lines still
  // buffered into the file, which goes with the process, no job started.
  static std::unique_ptr<PrintSpooler> startAtClose(std::string program,
                                                    std::vector<std::string> command,
                                                    int reportFile,
                                                    TerminationSignals* signals = nullptr);
  // A job whose client is started now, `command`'s first word found on
  // PATH, and reads the report from a pipe. Writes fail once the client has
  // gone (the program ignores SIGPIPE, so that this is a failed write and
  // not its death by a signal). Empty when the client cannot be started.
  static std::unique_ptr<PrintSpooler> start(const std::vector<std::string>& command);

  // A job that was never closed was abandoned by a fatal stop: a client not
  // yet started never is, and a started one is ended before it can submit
  // the truncated report, and reaped.
  ~PrintSpooler() override;
  PrintSpooler(const PrintSpooler&) = delete;
  PrintSpooler& operator=(const PrintSpooler&) = delete;

  bool write(std::span<const char> bytes) override;
  // Ends the input and waits for the client to finish the job.
  bool close() override;
  // Only into the report file: a client reading from the pipe would submit
  // the bytes given to it by a signal, and a full pipe could hold the end
  // of the process back.
  void keepOnTermination(PendingOutput& pending) override;

 private:
  PrintSpooler(pid_t child, int input) : child_(child), input_(input) {}
  bool startWithTheWholeReport();

  pid_t child_;  // a started client until it is reaped; -1 otherwise
  int input_;    // the pipe's write end, or the report file; -1 once closed
  // For a job that starts its client at the close: the client's program and
  // words.
  bool startsAtClose_ = false;
  std::string program_;
  std::vector<std::string> command_;
  TerminationSignals* signals_ = nullptr;
};

}  // namespace keldorscan
