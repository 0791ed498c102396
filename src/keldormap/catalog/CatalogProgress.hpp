#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// The progress of a catalog run on a terminal: one line on the error output,
// rewritten in place (a carriage return, never an escape sequence) at most
// ten times a second, and ended with a line feed when the run is done.
//
//   catalog: 1,200 of 10,000 maps, 3,410 maps/s
class CatalogProgress {
 public:
  using Clock = std::chrono::steady_clock;
  using Writer = std::function<void(std::string_view)>;

  CatalogProgress(std::size_t total, Writer write, Clock::time_point start = Clock::now());

  // One more map is done, at `now`.
  void mapDone(Clock::time_point now = Clock::now());
  // Lines for the error output while the progress is shown: the progress
  // line is blanked, the lines written, and the progress shown again under
  // them.
  void message(std::string_view lines, Clock::time_point now = Clock::now());
  // The last line, with the final count and rate, and its line feed.
  void finish(Clock::time_point now = Clock::now());

  // The line's text for `done` of `total` maps after `elapsed`.
  static std::string line(std::size_t done, std::size_t total, Clock::duration elapsed);

 private:
  void show(Clock::time_point now);

  std::size_t total_;
  std::size_t done_ = 0;
  Writer write_;
  Clock::time_point start_;
  Clock::time_point shown_;
  std::size_t shownLength_ = 0;
  bool finished_ = false;
};

}  // namespace keldorscan::keldormap
