// keldormap diff on two map files held in memory: the input, and the input
// with one of its bytes changed (which a hash of the input picks). A map
// compared with itself has no difference; the two maps have at least one;
// compared the other way round, the same units have moved and changed, the
// units removed are those added, the sections likewise, and as many tiles
// differ. Every line of the text and of the JSON Lines must be written, and
// each JSON line must parse as one object (read back by RapidJSON's reader).
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "keldormap/diff/DiffOutput.hpp"
#include "keldormap/diff/MapComparison.hpp"
#include "platform/ByteSink.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

using keldorscan::keldormap::EntryChange;
using keldorscan::keldormap::MapDifferences;

void check(bool condition) {
  if (!condition) std::abort();
}

MapDifferences compare(const std::vector<std::uint8_t>& before,
                       const std::vector<std::uint8_t>& after) {
  keldorscan::testing::MemoryMapFile beforeFile(before);
  keldorscan::testing::MemoryMapFile afterFile(after);
  const keldorscan::Expected<keldorscan::keldormap::MapContents> readOld =
      keldorscan::keldormap::readMapContents(beforeFile, "old", before.size());
  const keldorscan::Expected<keldorscan::keldormap::MapContents> readNow =
      keldorscan::keldormap::readMapContents(afterFile, "new", after.size());
  check(readOld.has_value() && readNow.has_value());
  const keldorscan::keldormap::MapContents& old = *readOld;
  const keldorscan::keldormap::MapContents& now = *readNow;
  keldorscan::Expected<MapDifferences> compared =
      keldorscan::keldormap::compareMaps({old, beforeFile, "old"}, {now, afterFile, "new"});
  check(compared.has_value());
  MapDifferences differences = std::move(*compared);

  std::size_t lines = differences.facts.size() + differences.units.size() +
                      differences.sections.size() + (differences.tiles ? 1 : 0) +
                      (differences.otherBytes ? 1 : 0);
  keldorscan::StringSink text;
  check(writeDifferences(differences, keldorscan::keldormap::DiffFormat::kText, text, false)
            .has_value());
  std::size_t ends = 0;
  for (const char c : text.bytes()) ends += c == '\n' ? 1 : 0;
  check(ends == lines);
  keldorscan::StringSink json;
  check(writeDifferences(differences, keldorscan::keldormap::DiffFormat::kJson, json, false)
            .has_value());
  std::size_t start = 0;
  for (std::size_t end; (end = json.bytes().find('\n', start)) != std::string::npos;
       start = end + 1) {
    rapidjson::Document line;
    line.Parse<rapidjson::kParseValidateEncodingFlag>(json.bytes().data() + start, end - start);
    check(!line.HasParseError() && line.IsObject() && line.HasMember("type"));
    --lines;
  }
  check(lines == 0 && start == json.bytes().size());
  return differences;
}

// How many entries of each change a list holds.
template <typename Entries>
std::vector<std::size_t> changes(const Entries& entries) {
  std::vector<std::size_t> counts(4);
  for (const auto& entry : entries) ++counts[static_cast<std::size_t>(entry.change)];
  return counts;
}

// The counts with removed and added swapped: those of the other direction.
std::vector<std::size_t> swapped(std::vector<std::size_t> counts) {
  std::swap(counts[static_cast<std::size_t>(EntryChange::kRemoved)],
            counts[static_cast<std::size_t>(EntryChange::kAdded)]);
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  check(compare(input, input).none());
  if (size == 0) return 0;
  std::size_t at = size;
  for (const std::uint8_t byte : input) at = at * 31 + byte;
  std::vector<std::uint8_t> changed = input;
  changed[at % size] ^= static_cast<std::uint8_t>(1 + size % 255);

  const MapDifferences forth = compare(input, changed);
  const MapDifferences back = compare(changed, input);
  check(!forth.none() && !back.none());
  check(forth.facts.size() == back.facts.size());
  check(changes(forth.units) == swapped(changes(back.units)));
  check(changes(forth.sections) == swapped(changes(back.sections)));
  check(forth.tiles.has_value() == back.tiles.has_value());
  if (forth.tiles) check(forth.tiles->changed == back.tiles->changed);
  return 0;
}
