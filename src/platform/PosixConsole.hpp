#pragma once

#include <string>

#include "platform/Console.hpp"
#include "platform/PendingOutput.hpp"
#include "platform/TerminationSignals.hpp"

namespace keldorscan {

// The console on the process's standard input, output and error output.
// On a terminal each line is written as soon as it ends; elsewhere output is
// buffered and pushed out by flush() and before the keyboard is read. Once
// it is kept on termination, a signal that ends the process writes out its
// finished lines first.
class PosixConsole final : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;

  void clearScreen() override;
  void show(std::string_view text) override;
  void showLine(std::string_view text) override;
  std::optional<std::string> readLine() override;
  void showError(std::string_view text) override;
  void flush() override;

  // A terminating signal writes out the lines shown and not yet written.
  void keepOnTermination(TerminationSignals& signals);

 private:
  // Adds `text` to the pending output, and a line end when `endsLine`.
  void append(std::string_view text, bool endsLine);

  std::string pending_;
  // The length of pending_ up to the end of its last whole line: what a
  // terminating signal writes out (each line is written whole, never a part
  // of one).
  std::size_t finishedSize_ = 0;
  PendingOutput pendingRecord_;
  // Standard output is a terminal: a person watches it line by line.
  bool onTerminal_ = false;
  std::string input_;
  std::size_t inputStart_ = 0;
  bool inputEnded_ = false;
  bool outputFailed_ = false;
};

}  // namespace keldorscan
