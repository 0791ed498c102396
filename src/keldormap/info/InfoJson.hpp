#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/model/FieldChoice.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "keldormap/model/MapFindings.hpp"
#include "keldormap/model/TablePrinter.hpp"
#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

enum class JsonLayout {
  kLine,      // the object on one line: JSON Lines
  kIndented,  // indented by two blanks, for a person
};

// How each map is written: as JSON in a layout, every member or those
// chosen (--fields); or as a row of a table of `columns`.
struct InfoForm {
  // (Not explicit: a layout alone is a form, every member of the object.)
  InfoForm(JsonLayout layout = JsonLayout::kLine) : layout(layout) {}

  JsonLayout layout;
  const FieldChoice* fields = nullptr;  // every member when null
  // A row of a table of these columns instead of JSON, when not null.
  std::span<const FieldName> columns;
  bool table = false;
  TableFormat tableFormat = TableFormat::kCsv;
};

// The error of a map whose handling ran out of memory.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// The info object of an open map, then a line end, its keys in a fixed
// order (MapDescription.hpp); a summary without the units and sections. The
// first problem, when there is one, is in `firstProblem`. As a table's row,
// a summary whatever `content` says; a row cut short is the map's path and
// the error. Gives the facts of the map, with the problem of a file found
// changed by a later pass; fails, with an empty text, once the sink has
// refused bytes: the writing ends there (the sink's failure() says why).
//
// An object that cannot be written whole is still valid JSON: where a
// later pass finds the file changed (decoder.fileChanged()), or memory runs
// out (std::bad_alloc, which goes on to the caller), what is open is closed
// and the object ends with "complete" (false) and "problems" (the error's)
// where they were not written yet, and "error" (kFileChanged,
// kOutOfMemory); where nothing of it had been written yet, it is the error
// object.
Expected<MapFacts> writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                                   const InfoForm& form, MapContent content = MapContent::kFull,
                                   std::optional<MapProblem>* firstProblem = nullptr);

// The same, after a pass of `decoder` (MapFindings::kParts at least) that gave
// `facts` and fed `findings`.
Expected<MapFacts> writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                                   const MapFacts& facts, const MapFindings& findings,
                                   const InfoForm& form, MapContent content = MapContent::kFull);

// The object of a map that could not be opened or read: its path,
// "modified" (null), "complete": false, one problem of the error's code
// (file-unopenable, out-of-memory), and the error; its row in a table.
// False when the sink refused it.
bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    const InfoForm& form);

// The header row of a table of `form`, when it is a table.
std::string infoTableHeader(const InfoForm& form);

}  // namespace keldorscan::keldormap
