#include "format/MapDecoder.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/CodePage437.hpp"
#include "format/DerivedValues.hpp"
#include "format/TileClasses.hpp"

namespace keldorscan {

namespace {

bool isPrintableTag(const Tag& tag) {
  return std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string bytesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::string decodeMapText(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), MapFacts::kMaxTextBytes));
  const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  std::size_t length = static_cast<std::size_t>(nul - bytes.begin());
  while (length > 0 && bytes[length - 1] == ' ') --length;
  return codePage437ToUtf8(bytes.first(length));
}

// One walk over the file, from its first byte to its last.
class MapDecoder::Pass {
 public:
  Pass(MapBytes& bytes, const SizeCheckedFile& file, std::uint64_t fileSize, MapSink& sink,
       unsigned parts)
      : bytes_(bytes), file_(file), sink_(sink), parts_(parts), end_(fileSize) {
    facts_.bytes = fileSize;
  }

  MapFacts run() {
    walk();
    // A file that has grown shows only in a read past its size at open;
    // the walk read what the file held up to that size.
    if (file_.changed() && !changeReported_) {
      recordProblem(ProblemCode::kFileChanged, facts_.bytes, std::nullopt,
                    std::string(kFileChanged));
    }
    return facts_;
  }

 private:
  bool wants(unsigned part) const { return (parts_ & part) != 0; }

  // Counts a problem, and gives it to the sink when it is asked for.
  void recordProblem(ProblemCode code, std::uint64_t offset, std::optional<Tag> section,
                     std::string message) {
    ++facts_.problems;
    if (wants(kDecodeProblems)) sink_.problem({offset, section, std::move(message), code});
  }

  // Up to `count` bytes (at most the window) from `offset`, which is below
  // end_. Fewer only when the file ends first; a file that ends before its
  // size at open (it changed while it was read), or cannot be read, is a
  // problem, and the walk ends there.
  std::span<const std::uint8_t> readBytes(std::uint64_t offset, std::size_t count) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - offset));
    if (count == 0) return {};
    const std::size_t got = bytes_.fill(offset, count);
    if (got < count) {
      end_ = offset + got;
      if (bytes_.endIsError()) {
        facts_.readFailed = true;
        recordProblem(ProblemCode::kFileUnreadable, end_, std::nullopt,
                      "the file could not be read from here on");
      } else {
        changeReported_ = true;
        recordProblem(ProblemCode::kFileChanged, end_, std::nullopt, std::string(kFileChanged));
      }
    }
    return {bytes_.held(offset), got};
  }

  void walk() {
    if (end_ == 0) {
      recordProblem(ProblemCode::kFileEmpty, 0, std::nullopt, "the file is empty: not a map file");
      return;
    }
    bool anyKnown = false;
    std::uint64_t at = 0;
    while (at < end_) {
      if (end_ - at < kSectionHeaderSize) {
        recordProblem(
            ProblemCode::kHeaderCutShort, at, std::nullopt,
            bytesText(end_ - at) + " at the end of the file, too few for a section header");
        break;
      }
      const std::span<const std::uint8_t> header = readBytes(at, kSectionHeaderSize);
      if (header.size() < kSectionHeaderSize) break;
      Tag tag{};
      std::copy_n(header.begin(), tag.size(), tag.begin());
      const std::uint32_t length = doubleWordAt(header.data() + 4);
      const std::uint64_t room = end_ - at - kSectionHeaderSize;
      const bool known = isKnownTag(tag);
      anyKnown = anyKnown || known;

      if (isPrintableTag(tag) && length <= room) {
        enter({tag, at, length, length, known});
        at += kSectionHeaderSize + length;
      } else if (known) {
        // The length runs past the end: the section holds what stands
        // before the end of the file or the next known section.
        const std::uint64_t bound = nextKnownTag(at + kSectionHeaderSize);
        const std::uint64_t held = bound - at - kSectionHeaderSize;
        recordProblem(
            ProblemCode::kSectionCutShort, at, tag,
            "the section declares " + bytesText(length) + " but holds " + std::to_string(held) +
                (bound < end_ ? " before the next section" : " before the end of the file"));
        enter({tag, at, length, held, true});
        at = bound;
      } else {
        const std::uint64_t bound = nextKnownTag(at + 1);
        recordProblem(ProblemCode::kBytesPassedOver, at, std::nullopt,
                      bytesText(bound - at) + " passed over: no section header stands here");
        at = bound;
      }
    }
    if (!anyKnown)
      recordProblem(ProblemCode::kNotAMapFile, 0, std::nullopt,
                    "no section of a map file found: not a map file");
  }

  // Where the next known tag from `from` on stands, or the end of the file.
  std::uint64_t nextKnownTag(std::uint64_t from) {
    if (from >= end_) return end_;
    const MapBytes::TagSearch search = bytes_.findTag(from, kKnownTags);
    return search.found ? std::min(search.offset, end_) : end_;
  }

  void enter(const SectionSpan& section) {
    ++facts_.sections;
    if (wants(kDecodeSections)) sink_.section(section);
    if (section.known) decodePayload(section);
  }

  void decodePayload(const SectionSpan& section) {
    const Tag& tag = section.tag;
    if (tag == kTypeTag) {
      facts_.type = text(section);
    } else if (tag == kDescriptionTag) {
      facts_.description = text(section);
    } else if (tag == kVersionTag) {
      if (const auto value = wordOf(section)) facts_.version = *value;
    } else if (tag == kTilesetTag) {
      if (const auto value = wordOf(section)) facts_.tileset = *value;
    } else if (tag == kMapSizeTag) {
      decodeMapSize(section);
    } else if (tag == kTileMapTag) {
      decodeTileMap(section);
    } else if (tag == kUnitTag) {
      decodeUnits(section);
    } else {
      for (const PlayerSectionLayout& layout : kPlayerSections) {
        if (layout.tag == tag) decodePlayerSection(section, layout);
      }
    }
  }

  static std::uint64_t payloadOf(const SectionSpan& section) {
    return section.offset + kSectionHeaderSize;
  }

  // Records a problem when the payload holds fewer than the `needed` bytes
  // of its values; whether it does.
  bool recordShortPayload(const SectionSpan& section, std::uint64_t needed) {
    if (section.heldLength >= needed) return false;
    recordProblem(ProblemCode::kPayloadShort, section.offset, section.tag,
                  "the payload holds " + bytesText(section.heldLength) + " of the " +
                      std::to_string(needed) + " its values take");
    return true;
  }

  std::string text(const SectionSpan& section) {
    return decodeMapText(
        readBytes(payloadOf(section), static_cast<std::size_t>(std::min<std::uint64_t>(
                                          section.heldLength, MapFacts::kMaxTextBytes))));
  }

  std::optional<std::uint16_t> wordOf(const SectionSpan& section) {
    if (recordShortPayload(section, 2)) return std::nullopt;
    const std::span<const std::uint8_t> bytes = readBytes(payloadOf(section), 2);
    if (bytes.size() < 2) return std::nullopt;
    return wordAt(bytes.data());
  }

  // "DIM ": bytes 0-1 the rows, 2-3 the tiles per row.
  void decodeMapSize(const SectionSpan& section) {
    if (recordShortPayload(section, kMapSizePayloadSize)) return;
    const std::span<const std::uint8_t> bytes = readBytes(payloadOf(section), kMapSizePayloadSize);
    if (bytes.size() < kMapSizePayloadSize) return;
    facts_.size = mapSizeFrom(bytes.first<kMapSizePayloadSize>());
  }

  void decodePlayerSection(const SectionSpan& section, const PlayerSectionLayout& layout) {
    const std::size_t size = layout.entrySize;
    recordShortPayload(section, std::uint64_t{layout.entries} * size);
    const std::size_t players =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPlayerCount, section.heldLength / size));
    const std::span<const std::uint8_t> bytes = readBytes(payloadOf(section), players * size);
    for (std::size_t n = 0; n < bytes.size() / size; ++n) {
      PlayerFacts& player = facts_.players[n];
      const std::uint8_t* entry = bytes.data() + n * size;
      const std::uint16_t value = playerEntryAt(layout.entrySize, entry);
      switch (layout.field) {
        case PlayerField::kRace:
          player.race = static_cast<std::uint8_t>(value);
          break;
        case PlayerField::kController:
          player.controller = static_cast<std::uint8_t>(value);
          break;
        case PlayerField::kAi:
          player.ai = static_cast<std::uint8_t>(value);
          break;
        case PlayerField::kGold:
          player.gold = value;
          break;
        case PlayerField::kLumber:
          player.lumber = value;
          break;
        case PlayerField::kOil:
          player.oil = value;
          break;
      }
    }
  }

  // "MTXM": rows x columns tiles of 2 bytes, row after row, by the size of
  // the "DIM " section before it.
  void decodeTileMap(const SectionSpan& section) {
    if (!facts_.size) {
      recordProblem(ProblemCode::kTilesWithoutSize, section.offset, section.tag,
                    "the tile map has no map size before it: its tiles cannot be placed");
      return;
    }
    const MapDimensions size = *facts_.size;
    const std::uint64_t tiles = std::uint64_t{size.rows} * size.columns;
    const std::uint64_t needed = tiles * kTileSize;
    if (section.heldLength != needed && section.heldLength == section.length) {
      recordProblem(ProblemCode::kTileCountWrong, section.offset, section.tag,
                    "the payload holds " + bytesText(section.heldLength) + ", but " +
                        std::to_string(size.rows) + " x " + std::to_string(size.columns) +
                        " tiles take " + std::to_string(needed));
    }
    const std::uint64_t heldTiles = std::min(needed, section.heldLength) / kTileSize;
    if (wants(kDecodeTiles)) sink_.tileMap({section.offset, size, heldTiles});
    if (size.columns == 0) return;

    row_.resize(size.columns);
    std::uint64_t at = payloadOf(section);
    std::uint64_t left = heldTiles;
    std::uint64_t trees = 0;
    for (std::uint32_t row = 0; left > 0; ++row) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, size.columns));
      const std::span<const std::uint8_t> bytes = readBytes(at, count * kTileSize);
      const std::size_t got = bytes.size() / kTileSize;
      trees += countTrees(bytes.first(got * kTileSize));
      if (wants(kDecodeTiles) && got > 0) {
        for (std::size_t i = 0; i < got; ++i) row_[i] = wordAt(bytes.data() + i * kTileSize);
        sink_.tileRow(row, std::span(row_).first(got));
      }
      if (got < count) break;
      at += count * kTileSize;
      left -= count;
    }
    facts_.totals.trees += trees;
  }

  // "UNIT": records of 8 bytes; bytes after the last whole record are no
  // record.
  void decodeUnits(const SectionSpan& section) {
    const std::uint64_t records = section.heldLength / kUnitRecordSize;
    const std::uint64_t rest = section.heldLength % kUnitRecordSize;
    if (rest != 0 && section.heldLength == section.length) {
      recordProblem(ProblemCode::kUnitRecordCut, section.offset, section.tag,
                    bytesText(rest) + " after the last whole unit record, too few for a record");
    }
    constexpr std::size_t kChunk = MapBytes::kWindowSize / kUnitRecordSize * kUnitRecordSize;
    // A unit stands on the map of the "DIM " section before it; without one
    // there is no map to stand outside of.
    const std::optional<MapDimensions> size = facts_.size;
    UnitsOutside outside;
    std::uint64_t at = payloadOf(section);
    std::uint64_t left = records * kUnitRecordSize;
    while (left > 0) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
      const std::span<const std::uint8_t> bytes = readBytes(at, count);
      const std::size_t got = bytes.size() / kUnitRecordSize;
      for (std::size_t i = 0; i < got; ++i) {
        const UnitRecordFields record =
            unitRecordFrom(bytes.subspan(i * kUnitRecordSize).first<kUnitRecordSize>());
        ++facts_.units;
        if (record.type == kGoldMineType) facts_.totals.gold += resourceAmountOf(record.value);
        if (record.type == kOilPatchType) facts_.totals.oil += resourceAmountOf(record.value);
        if (size && (record.x >= size->columns || record.y >= size->rows)) outside.add(record);
        if (wants(kDecodeUnits)) sink_.unit(record);
      }
      if (bytes.size() < count) break;
      at += count;
      left -= count;
    }
    if (outside.count > 0) {
      recordProblem(ProblemCode::kUnitOutsideMap, section.offset, section.tag,
                    std::to_string(outside.count) +
                        (outside.count == 1 ? " unit stands" : " units stand") +
                        " outside the map of " + std::to_string(size->rows) + " x " +
                        std::to_string(size->columns) + " tiles, the first at x " +
                        std::to_string(outside.first.x) + ", y " + std::to_string(outside.first.y));
    }
  }

  // The units of a section that stand outside the map, and the first.
  struct UnitsOutside {
    std::uint64_t count = 0;
    UnitRecordFields first;
    void add(const UnitRecordFields& record) {
      if (count++ == 0) first = record;
    }
  };

  MapBytes& bytes_;
  const SizeCheckedFile& file_;
  MapSink& sink_;
  unsigned parts_;
  // Where the file's bytes end for this pass: its size, or where it could
  // no longer be read.
  std::uint64_t end_;
  MapFacts facts_;
  std::vector<std::uint16_t> row_;
  bool changeReported_ = false;
};

MapDecoder::MapDecoder(MapFile& file, std::uint64_t fileSize, std::optional<std::int64_t> modified)
    : file_(file, fileSize), bytes_(file_), fileSize_(fileSize), modified_(modified) {}

MapFacts MapDecoder::decode(MapSink& sink, unsigned parts) {
  MapFacts facts = Pass(bytes_, file_, fileSize_, sink, parts).run();
  facts.modified = modified_;
  // (A digest made before the pass does not hold for a file the pass
  // found changed.)
  facts.digest = file_.changed() ? std::nullopt : digest();
  return facts;
}

const std::optional<std::string>& MapDecoder::digest() {
  if (digest_ != nullptr && !digestDone_) {
    digestDone_ = true;
    if (bytes_.observeTo(fileSize_) == fileSize_ && !bytes_.endIsError() && !file_.changed()) {
      digestHex_ = digest_->hex();
    }
  }
  return digestHex_;
}

void MapDecoder::digestWith(FileDigest& digest) {
  digest_ = &digest;
  bytes_.observeWith(digest);
}

}  // namespace keldorscan
