#pragma once

#include <cstdint>
#include <string>

#include "format/MapDecoder.hpp"

namespace keldorscan::keldormap {

// What the error output says of a damaged map, after "keldormap: PATH: ":
// the count of its problems and the first of them, so that a script sees
// what went wrong without reading the JSON.
//
//   "1 problem, at byte 12: the file ended here, before the size it had when opened"
//   "2 problems; the first at byte 4223: 40 bytes passed over: no section header stands here"
std::string problemLine(std::uint64_t problems, const MapProblem& first);

// Keeps the first problem a decoding meets.
class FirstProblem {
 public:
  void see(const MapProblem& problem) {
    if (!first_) first_ = problem;
  }
  // The error line's text for `problems` problems (problemLine), or the
  // count alone when none was seen.
  std::string line(std::uint64_t problems) const;

 private:
  std::optional<MapProblem> first_;
};

}  // namespace keldorscan::keldormap
