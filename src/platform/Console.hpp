#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keldorscan {

// The console as the run sees it: line-oriented output, one line of keyboard
// input at a time, and the error output for the fatal stop.
class Console {
 public:
  virtual ~Console() = default;

  virtual void clearScreen() = 0;
  // Shows `text` without a line end: the next text continues the line.
  virtual void show(std::string_view text) = 0;
  // Shows `text` followed by a line end.
  virtual void showLine(std::string_view text) = 0;
  // Reads one line of keyboard input, without its line end. Whatever was
  // shown before is on the screen first. Empty when input has ended.
  virtual std::optional<std::string> readLine() = 0;
  // Writes to the error output, unbuffered.
  virtual void showError(std::string_view text) = 0;
  // Pushes out everything shown so far.
  virtual void flush() = 0;
};

}  // namespace keldorscan
