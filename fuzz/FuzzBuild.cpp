// keldormap build on documents near those dump writes: the document of the
// input as a map, with names or codes, then cut, or with one byte of it
// changed, at places the input's last bytes choose. Whatever the document,
// build ends with a map or why not, never a crash; made in memory or in work
// files, it gives the same failure, faults and bytes; and a map it writes
// is what its document describes, so dump and build again give it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "keldormap/text/MapBuild.hpp"
#include "keldormap/text/MapDump.hpp"
#include "platform/ByteSink.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

using keldorscan::keldormap::BuildOptions;
using keldorscan::keldormap::BuildReport;
using keldorscan::keldormap::DocumentLayout;
using keldorscan::keldormap::document::DocumentValues;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string dump(const std::vector<std::uint8_t>& bytes, DocumentLayout layout,
                 DocumentValues values) {
  keldorscan::testing::MemoryMapFile file(bytes);
  keldorscan::StringSink out;
  check(keldorscan::keldormap::dumpMapDocument(file, "map", bytes.size(), out, layout, false,
                                               nullptr, values)
            .has_value());
  return out.bytes();
}

struct Built {
  std::optional<std::string> failure;  // none when the map was written
  std::string bytes;
  std::vector<std::string> faults;
  std::vector<std::string> problems;
};

Built build(const std::string& document, std::size_t held, bool allowProblems) {
  keldorscan::testing::MemoryMapFile file(
      std::vector<std::uint8_t>(document.begin(), document.end()));
  keldorscan::StringSink out;
  BuildReport report;
  keldorscan::testing::MemorySortStorage scratch;
  const BuildOptions options{
      .mapHeldWhole = held, .allowProblems = allowProblems, .scratch = &scratch};
  const keldorscan::Expected<> built =
      keldorscan::keldormap::buildMap(file, "doc", document.size(), out, report, options);
  return {built ? std::nullopt : std::optional(built.error().text), out.bytes(), report.faults.kept,
          report.problems.kept};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The last four bytes choose the change; the rest is the map.
  const std::vector<std::uint8_t> input(data, data + size - 4);
  const std::uint8_t* choice = data + size - 4;
  const DocumentValues values =
      choice[0] % 2 == 0 ? DocumentValues::kNames : DocumentValues::kCodes;
  std::string document =
      dump(input, choice[0] % 4 < 2 ? DocumentLayout::kLine : DocumentLayout::kIndented, values);
  const std::size_t at = (std::size_t{choice[1]} << 8 | choice[2]) % (document.size() + 1);
  switch (choice[3] % 4) {
    case 0:
      break;  // as dump wrote it
    case 1:
      document.resize(at);
      break;
    case 2:
      if (at < document.size()) document[at] = static_cast<char>(choice[3]);
      break;
    case 3:
      document.insert(at, 1, static_cast<char>(choice[3] >> 2));
      break;
  }
  const bool allowProblems = choice[0] % 8 < 4;
  const Built held = build(document, keldorscan::keldormap::kMapHeldWhole, allowProblems);
  const Built spilled = build(document, 0, allowProblems);
  check(held.failure == spilled.failure);
  check(held.bytes == spilled.bytes);
  check(held.faults == spilled.faults);
  check(held.problems == spilled.problems);
  check(!held.failure || held.bytes.empty());
  if (!held.failure) {
    // Unchanged, the document gives the input back.
    if (choice[3] % 4 == 0)
      check(std::vector<std::uint8_t>(held.bytes.begin(), held.bytes.end()) == input);
    const std::vector<std::uint8_t> map(held.bytes.begin(), held.bytes.end());
    const Built again =
        build(dump(map, DocumentLayout::kLine, values), keldorscan::keldormap::kMapHeldWhole, true);
    check(!again.failure && again.bytes == held.bytes);
  }
  return 0;
}
