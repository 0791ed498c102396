#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "format/MapDecoder.hpp"

namespace keldorscan::keldormap {

// Where an info object's bytes go, a block at a time. A write may throw to
// end the writing (OrderedJobs' OutputStopped, say).
class JsonBytes {
 public:
  virtual ~JsonBytes() = default;
  virtual void write(std::span<const char> bytes) = 0;
};

enum class JsonLayout {
  kLine,      // the object on one line: JSON Lines
  kIndented,  // indented by two blanks, for a person
};

// The info object of an open map, then a line end. A map with many units,
// sections or problems is decoded again for them, so that they stream out
// in bounded memory; the object's keys are in a fixed order. Returns the
// facts of the map.
MapFacts writeInfoObject(JsonBytes& out, std::string_view path, MapDecoder& decoder,
                         JsonLayout layout);

// The object of a map that could not be opened or read: {"path", "error"}.
void writeInfoError(JsonBytes& out, std::string_view path, std::string_view error,
                    JsonLayout layout);

// `text` as valid UTF-8: each byte that is not part of a whole UTF-8
// sequence becomes U+FFFD. Whether that changed anything is in `changed`.
std::string validUtf8(std::string_view text, bool& changed);

}  // namespace keldorscan::keldormap
