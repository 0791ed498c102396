#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "keldormap/model/MapFindings.hpp"
#include "platform/ByteSink.hpp"

namespace keldorscan::keldormap {

enum class JsonLayout {
  kLine,      // the object on one line: JSON Lines
  kIndented,  // indented by two blanks, for a person
};

// The error of a map whose handling ran out of memory.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// The outcome of writing an info object: the facts of the map, and whether
// the object went to the sink whole. Once the sink refuses bytes the
// writing ends (the sink says why).
//
// An object that cannot be written whole is still valid JSON: where a
// later pass finds the file changed (decoder.fileChanged()), or memory runs
// out (std::bad_alloc, which goes on to the caller), what is open is closed
// and the object ends with "error" (kFileChanged, kOutOfMemory); where
// nothing of it had been written yet, it is the error object.
struct InfoOutcome {
  MapFacts facts;
  bool written = true;
};

// The info object of an open map, then a line end, its keys in a fixed
// order (MapDescription.hpp); a summary without the units and sections. The
// first problem, when there is one, is in `firstProblem`.
InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            JsonLayout layout, MapContent content = MapContent::kFull,
                            std::optional<MapProblem>* firstProblem = nullptr);

// The same, after a pass of `decoder` (MapFindings::kParts at least) that gave
// `facts` and fed `findings`.
InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            const MapFacts& facts, const MapFindings& findings, JsonLayout layout,
                            MapContent content = MapContent::kFull);

// The object of a map that could not be opened or read: {"path", "error"}.
// False when the sink refused it.
bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    JsonLayout layout);

}  // namespace keldorscan::keldormap
