#pragma once

#include <string>

#include "platform/Console.hpp"

namespace keldorscan {

// The console on the process's standard input, output and error output.
// On a terminal each line is written as soon as it ends; elsewhere output is
// buffered and pushed out by flush() and before the keyboard is read.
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

 private:
  // Adds `text` to the pending output.
  void append(std::string_view text);

  std::string pending_;
  // Standard output is a terminal: a person watches it line by line.
  bool onTerminal_ = false;
  std::string input_;
  std::size_t inputStart_ = 0;
  bool inputEnded_ = false;
  bool outputFailed_ = false;
};

}  // namespace keldorscan
