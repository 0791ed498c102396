#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "format/MapDecoder.hpp"
#include "platform/ByteSink.hpp"

namespace keldorscan::keldormap {

enum class JsonLayout {
  kLine,      // the object on one line: JSON Lines
  kIndented,  // indented by two blanks, for a person
};

// The info object of an open map, then a line end. A map with many units,
// sections or problems is decoded again for them, so that they stream out
// in bounded memory; the object's keys are in a fixed order. Returns the
// facts of the map, and whether the object went to `out` whole: once the
// sink refuses bytes, the writing ends (the sink says why).
struct InfoOutcome {
  MapFacts facts;
  bool written = true;
};
InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            JsonLayout layout);

// The object of a map that could not be opened or read: {"path", "error"}.
// False when the sink refused it.
bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    JsonLayout layout);

// `text` as valid UTF-8: each byte that is not part of a whole UTF-8
// sequence becomes U+FFFD. Whether that changed anything is in `changed`.
std::string validUtf8(std::string_view text, bool& changed);

}  // namespace keldorscan::keldormap
