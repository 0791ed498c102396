// Writes a map file whose "UNIT" section holds N random unit records, and
// optionally the same records as unsorted listing lines, one per line, for a
// reference sort to work on.
//
//   unit_map_generator N MAP [LINES] [SEED]
//
// Owners are mostly players 0 to 7, with some 15 and 255; types mostly have
// a table name, some are above 103; about a third of the records repeat the
// owner, type and position of a recent record with other value and extra
// bytes, so that the sort meets many equal keys.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classic/ReportLine.hpp"
#include "classic/UnitListing.hpp"

namespace {

using keldorscan::UnitRecordFields;

class Output {
 public:
  explicit Output(const char* path) : file_(std::fopen(path, "wb")) {
    if (file_ == nullptr) {
      std::perror(path);
      std::exit(1);
    }
  }
  ~Output() {
    if (std::fclose(file_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void put(const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, file_) != size) {
      std::perror("write");
      std::exit(1);
    }
  }

 private:
  std::FILE* file_;
};

void putLe32(Output& out, std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  out.put(bytes, 4);
}

void putSection(Output& out, const char* tag, const std::vector<std::uint8_t>& payload) {
  out.put(tag, 4);
  putLe32(out, static_cast<std::uint32_t>(payload.size()));
  out.put(payload.data(), payload.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s N MAP [LINES] [SEED]\n", argv[0]);
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
  if (count > 0x1FFFFFFF) {
    std::fprintf(stderr, "at most 536870911 records fit one section\n");
    return 2;
  }
  const char* linesPath = argc > 3 && argv[3][0] != '\0' ? argv[3] : nullptr;
  std::mt19937_64 random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);

  Output map(argv[2]);
  // Players 1, 2 and 5 are listed in the player block.
  putSection(map, "OWNR", {5, 4, 3, 3, 6, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  putSection(map, "SIDE", {0, 1, 0, 1, 0, 1, 0, 1});
  map.put("UNIT", 4);
  putLe32(map, static_cast<std::uint32_t>(count * 8));

  std::unique_ptr<Output> lines;
  if (linesPath != nullptr) lines = std::make_unique<Output>(linesPath);
  const auto layout = std::make_unique<const keldorscan::UnitLineLayout>();
  keldorscan::ReportLine line;

  constexpr std::size_t kRecent = 4096;
  std::vector<UnitRecordFields> recent(kRecent);
  std::vector<std::uint8_t> block;
  block.reserve(8 << 16);
  std::string text;
  text.reserve(52 << 16);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t r = random();
    UnitRecordFields record;
    if (i > 0 && r % 3 == 0) {
      record = recent[(r >> 8) % std::min<std::uint64_t>(i, kRecent)];
    } else {
      const unsigned ownerPick = (r >> 8) % 100;
      record.owner =
          ownerPick < 90 ? static_cast<std::uint8_t>(ownerPick % 8) : (ownerPick < 95 ? 15 : 255);
      const unsigned typePick = (r >> 16) % 1000;
      record.type = typePick < 900 ? static_cast<std::uint8_t>(typePick % 104)
                                   : static_cast<std::uint8_t>(104 + typePick % 152);
      const bool far = (r >> 26) % 50 == 0;
      record.x = static_cast<std::uint16_t>(far ? (r >> 32) : (r >> 32) % 128);
      record.y = static_cast<std::uint16_t>(far ? (r >> 48) : (r >> 48) % 128);
    }
    const std::uint64_t bytes = random();
    record.value = static_cast<std::uint8_t>(bytes);
    record.extra = static_cast<std::uint8_t>(bytes >> 8);
    recent[i % kRecent] = record;

    const std::uint8_t encoded[8] = {static_cast<std::uint8_t>(record.x),
                                     static_cast<std::uint8_t>(record.x >> 8),
                                     static_cast<std::uint8_t>(record.y),
                                     static_cast<std::uint8_t>(record.y >> 8),
                                     record.type,
                                     record.owner,
                                     record.value,
                                     record.extra};
    block.insert(block.end(), encoded, encoded + 8);
    if (lines) {
      layout->place(line, layout->pack(record));
      text.append(line.text().substr(0, 51));
      text.push_back('\n');
    }
    if (block.size() >= (8 << 16)) {
      map.put(block.data(), block.size());
      block.clear();
      if (lines) lines->put(text.data(), text.size());
      text.clear();
    }
  }
  map.put(block.data(), block.size());
  if (lines) lines->put(text.data(), text.size());
  return 0;
}
