#include "keldormap/text/MapDump.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "common/CodePage437.hpp"
#include "format/DerivedValues.hpp"
#include "format/FieldNames.hpp"
#include "format/MapBytes.hpp"
#include "format/MapDecoder.hpp"
#include "keldormap/text/DocumentWriter.hpp"
#include "keldormap/text/MapDocument.hpp"

namespace keldorscan::keldormap {

namespace {

// Thrown out of the decoder's pass where the file cannot be read to its
// end; dumpMapDocument catches it and fails.
struct MapUnreadable {};

// Writes the entries of one file as the decoder meets its sections.
class Dumper final : public MapSink {
 public:
  Dumper(MapFile& file, DocumentWriter& json, document::DocumentValues values)
      : bytes_(file), json_(json), names_(values == document::DocumentValues::kNames) {}

  void section(const SectionSpan& section) override {
    gapUpTo(section.offset);
    const std::uint64_t payload = section.offset + kSectionHeaderSize;
    json_.startObject();
    json_.key(document::kTag);
    tag(section.tag);
    if (section.length != section.heldLength) {
      json_.key(document::kLength);
      json_.number(section.length);
    }
    const document::SectionFields* fields = document::sectionFields(section.tag);
    const std::uint64_t decoded = fields ? decodedFields(*fields, payload, section.heldLength) : 0;
    if (decoded < section.heldLength) {
      json_.key(document::kHex);
      hex(payload + decoded, section.heldLength - decoded);
    }
    json_.endObject();
    at_ = payload + section.heldLength;
  }

  // The bytes from the end of the last section to `offset`, when there are
  // any, as a gap entry.
  void gapUpTo(std::uint64_t offset) {
    if (offset <= at_) return;
    json_.startObject();
    json_.key(document::kGap);
    hex(at_, offset - at_);
    json_.endObject();
    at_ = offset;
  }

 private:
  // `count` bytes from `offset`, at most the window; the file must hold them.
  std::span<const std::uint8_t> take(std::uint64_t offset, std::size_t count) {
    if (bytes_.available(offset) < count && bytes_.fill(offset, count) < count) {
      throw MapUnreadable{};
    }
    return {bytes_.held(offset), count};
  }

  static std::size_t part(std::uint64_t left) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(left, document::kPartBytes));
  }

  void tag(const Tag& tag) {
    // A section's tag is printable ASCII, or a known tag.
    json_.string(std::string_view(tag.data(), tag.size()));
  }

  // Bytes as hexadecimal: one string, or for more than a part's bytes an
  // array of strings of a part each, so that no string of a document is
  // longer than that.
  void hex(std::uint64_t offset, std::uint64_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const bool parts = count > document::kPartBytes;
    if (parts) json_.startArray(true);
    while (count > 0) {
      const std::span<const std::uint8_t> bytes = take(offset, part(count));
      text_.resize(bytes.size() * 2);
      for (std::size_t n = 0; n < bytes.size(); ++n) {
        text_[2 * n] = kDigits[bytes[n] >> 4];
        text_[2 * n + 1] = kDigits[bytes[n] & 0x0F];
      }
      json_.string(text_);
      offset += bytes.size();
      count -= bytes.size();
    }
    if (parts) json_.endArray();
  }

  // Writes the fields of a known section's payload; returns how many of
  // its bytes they hold, from its start. The rest goes as "hex".
  std::uint64_t decodedFields(const document::SectionFields& fields, std::uint64_t payload,
                              std::uint64_t held) {
    switch (fields.kind) {
      case document::PayloadKind::kText:
        return text(fields, payload, held);
      case document::PayloadKind::kWord:
        if (held < 2) return 0;
        json_.key(fields.field);
        code(fields.names, wordAt(take(payload, 2).data()));
        return 2;
      case document::PayloadKind::kMapSize:
        return mapSize(payload, held);
      case document::PayloadKind::kPlayers:
        return players(fields, payload, held);
      case document::PayloadKind::kTiles:
        return tiles(payload, held);
      case document::PayloadKind::kUnits:
        return units(payload, held);
    }
    return 0;
  }

  // A text as one string, or as hex is, an array of parts.
  std::uint64_t text(const document::SectionFields& fields, std::uint64_t payload,
                     std::uint64_t held) {
    if (held == 0) return 0;
    json_.key(fields.field);
    const bool parts = held > document::kPartBytes;
    if (parts) json_.startArray(true);
    for (std::uint64_t done = 0; done < held;) {
      const std::span<const std::uint8_t> bytes = take(payload + done, part(held - done));
      text_.clear();
      for (const std::uint8_t byte : bytes) appendCodePage437(text_, byte);
      json_.string(text_);
      done += bytes.size();
    }
    if (parts) json_.endArray();
    return held;
  }

  // "DIM ": its rows and columns, which the tile maps after it are laid by.
  std::uint64_t mapSize(std::uint64_t payload, std::uint64_t held) {
    if (held < kMapSizePayloadSize) return 0;
    const std::span<const std::uint8_t> bytes = take(payload, kMapSizePayloadSize);
    size_ = mapSizeFrom(bytes.first<kMapSizePayloadSize>());
    json_.key(document::kRows);
    json_.number(size_->rows);
    json_.key(document::kColumns);
    json_.number(size_->columns);
    return kMapSizePayloadSize;
  }

  std::uint64_t players(const document::SectionFields& fields, std::uint64_t payload,
                        std::uint64_t held) {
    const std::size_t entries =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPlayerCount, held / fields.entrySize));
    if (entries == 0) return 0;
    const std::span<const std::uint8_t> bytes = take(payload, entries * fields.entrySize);
    json_.key(fields.field);
    json_.startArray();
    for (std::size_t n = 0; n < entries; ++n) {
      const std::uint8_t* entry = bytes.data() + n * fields.entrySize;
      code(fields.names, playerEntryAt(fields.entrySize, entry));
    }
    json_.endArray();
    return entries * fields.entrySize;
  }

  // "MTXM": as many whole tiles as the map size before it has, a row of its
  // columns at a time.
  std::uint64_t tiles(std::uint64_t payload, std::uint64_t held) {
    if (!size_ || size_->columns == 0) return 0;
    const std::uint64_t count =
        std::min<std::uint64_t>(held / kTileSize, std::uint64_t{size_->rows} * size_->columns);
    if (count == 0) return 0;
    json_.key(document::kTiles);
    json_.startArray(true);
    for (std::uint64_t done = 0; done < count;) {
      const std::size_t row =
          static_cast<std::size_t>(std::min<std::uint64_t>(count - done, size_->columns));
      const std::span<const std::uint8_t> bytes = take(payload + done * kTileSize, row * kTileSize);
      json_.startArray();
      for (std::size_t n = 0; n < row; ++n) json_.number(wordAt(bytes.data() + n * kTileSize));
      json_.endArray();
      done += row;
    }
    json_.endArray();
    return count * kTileSize;
  }

  std::uint64_t units(std::uint64_t payload, std::uint64_t held) {
    const std::uint64_t count = held / kUnitRecordSize;
    if (count == 0) return 0;
    constexpr std::size_t kPartRecords = document::kPartBytes / kUnitRecordSize;
    json_.key(document::kUnits);
    json_.startArray(true);
    for (std::uint64_t done = 0; done < count;) {
      const std::size_t records =
          static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kPartRecords));
      const std::span<const std::uint8_t> bytes =
          take(payload + done * kUnitRecordSize, records * kUnitRecordSize);
      for (std::size_t n = 0; n < records; ++n) {
        writeUnit(unitRecordFrom(bytes.subspan(n * kUnitRecordSize).first<kUnitRecordSize>()));
      }
      done += records;
    }
    json_.endArray();
    return count * kUnitRecordSize;
  }

  void writeUnit(const UnitRecordFields& record) {
    using document::kUnitKeys;
    using document::UnitKey;
    const auto field = [&](UnitKey key, std::uint64_t value) {
      json_.key(kUnitKeys[static_cast<std::size_t>(key)]);
      json_.number(value);
    };
    json_.startObject();
    field(UnitKey::kX, record.x);
    field(UnitKey::kY, record.y);
    json_.key(kUnitKeys[static_cast<std::size_t>(UnitKey::kType)]);
    code(NamedField::kUnitType, record.type);
    field(UnitKey::kPlayer, playerNumber(record.owner));
    const std::optional<std::uint64_t> amount = resourceAmount(record);
    if (names_ && amount) {
      field(UnitKey::kAmount, *amount);
    } else {
      field(UnitKey::kValue, record.value);
    }
    field(UnitKey::kExtra, record.extra);
    json_.endObject();
  }

  // A value of a field whose values have names: its name, unless the
  // document is of codes or the value has none.
  void code(std::optional<NamedField> names, std::uint16_t value) {
    const std::optional<std::string_view> name =
        names && names_ ? nameOfCode(*names, value) : std::nullopt;
    if (name) {
      json_.string(*name);
    } else {
      json_.number(value);
    }
  }

  MapBytes bytes_;
  DocumentWriter& json_;
  bool names_;
  std::uint64_t at_ = 0;  // where the bytes not yet in the document start
  std::optional<MapDimensions> size_;
  std::string text_;
};

}  // namespace

Expected<> dumpMapDocument(MapFile& file, std::string_view name, std::uint64_t size, ByteSink& out,
                           DocumentLayout layout, bool lineByLine, std::uint64_t* problems,
                           document::DocumentValues values) {
  try {
    DocumentWriter json(out, layout, lineByLine);
    json.startObject(true);
    json.key(document::kSections);
    json.startArray(true);
    Dumper dumper(file, json, values);
    const MapFacts facts = MapDecoder(file, size).decode(dumper, kDecodeSections);
    if (problems != nullptr) *problems = facts.problems;
    dumper.gapUpTo(size);
    json.endArray();
    json.endObject();
    json.finish();
  } catch (const MapUnreadable&) {
    return failWith(std::string(name) + ": the file could not be read to its end");
  } catch (const DocumentOutputFailed&) {
    // A failed write is told by the output's commit.
    return failWith({});
  }
  return {};
}

}  // namespace keldorscan::keldormap
