// keldormap dump then build on a map file held in memory: the map document
// of any bytes must build back into the same bytes (so that its document is
// the same document), whether the map is made in memory as the document is
// checked or in a second reading. The input's size picks the layout, and
// names or codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keldormap/text/MapBuild.hpp"
#include "keldormap/text/MapDump.hpp"
#include "platform/ByteSink.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

using keldorscan::keldormap::DocumentLayout;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string dump(const std::vector<std::uint8_t>& bytes, DocumentLayout layout,
                 keldorscan::keldormap::document::DocumentValues values) {
  keldorscan::testing::MemoryMapFile file(bytes);
  keldorscan::StringSink out;
  check(keldorscan::keldormap::dumpMapDocument(file, "map", bytes.size(), out, layout, false,
                                               nullptr, values)
            .has_value());
  return out.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  const DocumentLayout layout = size % 2 == 0 ? DocumentLayout::kLine : DocumentLayout::kIndented;
  // Names and amounts, or codes and values.
  const auto values = size % 3 == 0 ? keldorscan::keldormap::document::DocumentValues::kCodes
                                    : keldorscan::keldormap::document::DocumentValues::kNames;
  const std::string document = dump(input, layout, values);

  keldorscan::testing::MemoryMapFile file(
      std::vector<std::uint8_t>(document.begin(), document.end()));
  // Made in memory as the document is checked, and in a second reading.
  for (const std::size_t held : {keldorscan::keldormap::kMapHeldWhole, std::size_t{0}}) {
    keldorscan::StringSink built;
    keldorscan::keldormap::BuildReport report;
    keldorscan::testing::MemorySortStorage scratch;
    // Any bytes: a damaged map, or none, is written as asked.
    const keldorscan::keldormap::BuildOptions options{
        .mapHeldWhole = held, .allowProblems = true, .scratch = &scratch};
    check(keldorscan::keldormap::buildMap(file, "doc", document.size(), built, report, options)
              .has_value());
    check(report.faults.count == 0);
    const std::string& bytes = built.bytes();
    check(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));
  }
  return 0;
}
