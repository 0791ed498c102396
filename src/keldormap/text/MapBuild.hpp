#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"
#include "platform/MapFile.hpp"
#include "platform/SortStorage.hpp"

namespace keldorscan::keldormap {

// What was wrong with a map document: its faults, each "PLACE: what", the
// place as a path into the document ("sections[3].tiles[2][5]") or, for
// JSON that does not parse, "line L, column C".
struct BuildFaults {
  // Faults beyond this many are counted, not kept.
  static constexpr std::size_t kKeptFaults = 100;

  std::vector<std::string> kept;
  std::uint64_t count = 0;

  void add(std::string fault) {
    ++count;
    if (kept.size() < kKeptFaults) kept.push_back(std::move(fault));
  }
};

// A map of up to this many bytes is made in memory as the document is
// checked; a larger one is made in a work file as the document is read a
// second time. Either is judged before a byte of it is written.
inline constexpr std::size_t kMapHeldWhole = std::size_t{4} << 20;

struct BuildOptions {
  std::size_t mapHeldWhole = kMapHeldWhole;
  // Write the map even when it would have problems (they are still told).
  bool allowProblems = false;
  // Where a map too large to be held is made; without it such a map is
  // not made.
  SortStorage* scratch = nullptr;
};

// What build found: the document's faults, and the problems of the map it
// describes, each "PLACE: what".
struct BuildReport {
  BuildFaults faults;
  BuildFaults problems;
};

// Writes to `out` the map file that the map document (MapDocument.hpp) in
// the open `document` file of `size` bytes describes, computing every
// length the document does not state, in bounded memory. The document is
// read first to check it whole and find the lengths, so that nothing is
// written for a document that is not valid; the map is then made, in memory
// or (past `mapHeldWhole` bytes) in a work file as the document is read
// again, and judged as info judges a map: a map with problems is written
// only with `allowProblems`.
//
// Fails when no whole map was written, with the line that says why, `name`
// (the document's, printable) first. Its text is empty where the report's
// faults say why (a document that is not valid), and where `out` took no
// more bytes (its commit says why). The report's problems are kept when
// they were judged: with a map written, or as the reason it was not.
Expected<> buildMap(MapFile& document, std::string_view name, std::uint64_t size, ByteSink& out,
                    BuildReport& report, const BuildOptions& options = {});

}  // namespace keldorscan::keldormap
