#pragma once

#include <cstdint>
#include <string_view>

#include "keldormap/text/MapDocument.hpp"
#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// How a map document is laid out.
enum class DocumentLayout {
  kLine,      // the whole document on one line
  kIndented,  // for a person and for diff: one entry, tile row or unit a line
};

// Writes the map document (MapDocument.hpp) of the open file of `size`
// bytes: any file, a map or not, damaged or not, empty or not. The sections
// are those the map decoder walks; every byte between them is a gap entry.
// Streams: the file is read a window at a time and the document handed on
// a block at a time, whatever the size of the map. The problems the
// decoder finds in the map are counted in `problems` when it is given. A
// value that has a name is written as its name, or with kCodes as its
// number.
//
// Fails when the file could not be read to the size it had when opened,
// with the line that says so, `name` (the file's, printable) first; or with
// an empty text where `out` took no more bytes (its commit says why).
Expected<> dumpMapDocument(MapFile& file, std::string_view name, std::uint64_t size, ByteSink& out,
                           DocumentLayout layout, bool lineByLine = false,
                           std::uint64_t* problems = nullptr,
                           document::DocumentValues values = document::DocumentValues::kNames);

}  // namespace keldorscan::keldormap
