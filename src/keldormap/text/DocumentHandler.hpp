#pragma once

// RAPIDJSON_SSE2 stays undefined, as where RapidJSON writes.
#include <rapidjson/reader.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/text/BuildPlan.hpp"
#include "keldormap/text/DocumentFields.hpp"
#include "keldormap/text/DocumentStream.hpp"
#include "keldormap/text/MapBuild.hpp"
#include "keldormap/text/MapDocument.hpp"

// build's reader of a map document: RapidJSON's SAX handler that checks the
// document as it comes and makes the map as it goes (MapBuild.cpp runs it).
namespace keldorscan::keldormap::build {

using document::EntryKey;
using document::Field;
using document::hexDigit;
using document::PayloadKind;
using document::quoted;
using document::SectionFields;
using document::UnitKey;

constexpr std::size_t kBlockSize = DocumentStream::kBlockSize;
// No valid document nests deeper than a tile row (5 levels); a value being
// passed over may nest this deep before the reading stops.
constexpr std::size_t kMaxSkippedDepth = 64;
constexpr std::uint64_t kMaxPayload = 0xFFFFFFFF;

// No map row holds more tiles, nor a map more rows, than a 16-bit number
// counts: dump writes no longer a list.
constexpr std::uint64_t kMostTilesInRow = 0xFFFF;
constexpr std::uint64_t kMostRows = 0xFFFF;

// What the reader holds of one value at a time (its stack: the string,
// key or number being read, and the levels being read, which are few). A
// string dump writes takes at most 4 bytes a character; a value that would
// take more than this stops the reading, whatever its length, before it
// takes the memory.
constexpr std::size_t kReaderHeld = std::size_t{2} << 20;

// Thrown by the allocator below, which cannot return a failure, out of
// RapidJSON's reading; readDocument (MapBuild.cpp) catches it and tells
// the fault.
struct ValueTooLong {};

// JsonAllocator, bounded to kReaderHeld a block.
class ReaderAllocator {
 public:
  [[maybe_unused]] static const bool kNeedFree = true;
  static void* Malloc(std::size_t size) {
    if (size > kReaderHeld) throw ValueTooLong{};
    return JsonAllocator::Malloc(size);
  }
  static void* Realloc(void* original, std::size_t originalSize, std::size_t newSize) {
    if (newSize > kReaderHeld) throw ValueTooLong{};
    return JsonAllocator::Realloc(original, originalSize, newSize);
  }
  static void Free(void* memory) { JsonAllocator::Free(memory); }
};

using DocumentReader =
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ReaderAllocator>;

// The reader's handler for RapidJSON's SAX reader: checks the document as
// it comes, and in the second reading writes the map as it goes. The first
// reading makes the map in memory too, while it is small (heldLimit).
class DocumentHandler {
 public:
  // The first reading: `plans` gets an entry's plan for each entry.
  DocumentHandler(BuildFaults& faults, PlanStore& plans, std::size_t heldLimit)
      : faults_(faults), plans_(plans), held_(true), heldLimit_(heldLimit) {
    buffer_.reserve(kBlockSize);
  }
  // The second: writes by `plans` to `out`.
  DocumentHandler(BuildFaults& faults, PlanStore& plans, ByteSink& out)
      : faults_(faults), plans_(plans), cursor_(plans), out_(&out) {
    buffer_.reserve(kBlockSize);
  }

  // The document being read, and the stream that reads it, for the offsets
  // of the values read again.
  void attach(MapFile& document, std::uint64_t size, const DocumentStream& stream) {
    document_ = &document;
    documentSize_ = size;
    stream_ = &stream;
  }

  bool outputFailed() const { return outputFailed_; }
  // After the first reading: whether it made the whole map in memory, and
  // its bytes.
  bool heldWhole() const { return held_; }
  std::span<const char> heldMap() const { return buffer_; }
  // Whether the second reading met the entries the first planned.
  bool matchedPlans() const { return !mismatch_ && entries_ == plans_.size(); }

  // Hands on what is written; false when the output failed.
  bool flush() {
    if (!out_ || buffer_.empty() || outputFailed_) return !outputFailed_;
    if (!out_->write({buffer_.data(), buffer_.size()})) outputFailed_ = true;
    buffer_.clear();
    return !outputFailed_;
  }

  // RapidJSON's handler.
  bool Null() { return scalar("null"); }
  bool Bool(bool /*value*/) { return scalar("a boolean"); }
  // Numbers come as their text (kParseNumbersAsStringsFlag); these are
  // never called.
  bool Int(int /*value*/) { return scalar("a number"); }
  bool Uint(unsigned /*value*/) { return scalar("a number"); }
  bool Int64(std::int64_t /*value*/) { return scalar("a number"); }
  bool Uint64(std::uint64_t /*value*/) { return scalar("a number"); }
  bool Double(double /*value*/) { return scalar("a number"); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/);
  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/);
  bool StartObject();
  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/);
  bool EndObject(rapidjson::SizeType /*members*/);
  bool StartArray();
  bool EndArray(rapidjson::SizeType /*elements*/);

  // A fault of the value that was about to be read when the reading stopped.
  void faultAtNextValue(std::string_view what) {
    countValue();
    fault(what);
  }

  // At the end of a reading that parsed whole.
  void finish() {
    if (!sectionsSeen_) faults_.add("document: no \"sections\"");
  }

 private:
  enum class Context {
    kRoot,
    kTop,
    kSections,
    kEntry,
    kPlayers,
    kTileRows,
    kTileRow,
    kUnits,
    kUnit,
    kPieces,  // the strings of a long text or hexadecimal field
  };

  struct Level {
    explicit Level(Context in) : context(in) {}

    Context context;
    std::uint64_t count = 0;  // elements begun, of an array
    std::string_view key;     // of the value being read, in an object
    // That key resolved, in an entry or a unit.
    std::optional<EntryKey> entryKey;
    std::optional<UnitKey> unitKey;
  };

  // An entry as read so far.
  struct Entry {
    std::array<bool, static_cast<std::size_t>(Field::kCount)> seen{};
    std::array<const SectionFields*, static_cast<std::size_t>(Field::kCount)> owners{};
    std::array<std::string_view, static_cast<std::size_t>(Field::kCount)> names{};
    std::optional<Tag> tag;
    std::string tagText;  // as the document gives it, for faults
    // Faults kept before the tag was read: their index, and where the tag
    // goes in their place.
    std::vector<std::pair<std::size_t, std::size_t>> untagged;
    std::optional<std::uint32_t> length;
    EntryPlan plan;
    std::uint64_t bulk = 0;  // bytes of text, tiles or units
    std::uint64_t hex = 0;
    bool bulkDone = false;
    std::string heldHex;  // a "hex" held back until it can go after the fields
    // In the second reading, a "hex" before the text, tiles or units that it
    // goes after: where its value stands in the document, to be read again
    // once they are written.
    std::optional<std::uint64_t> hexAt;
    bool hexDeferred = false;
  };

  struct Unit {
    std::array<std::optional<std::uint64_t>, document::kUnitKeys.size()> values;
  };

  bool has(Field field) const { return entry_.seen[static_cast<std::size_t>(field)]; }

  // Where the value being read stands: "sections[3].tiles[2][5]".
  // `untaggedAt`, when given, gets where the entry's tag goes in the
  // place of a value inside an entry whose tag is not yet known.
  std::string place(std::optional<std::size_t>* untaggedAt = nullptr) const {
    std::string text;
    for (std::size_t n = 0; n < levels_.size(); ++n) {
      const Level& level = levels_[n];
      switch (level.context) {
        case Context::kRoot:
        case Context::kTop:
          break;
        case Context::kSections:
          text.append("sections[").append(std::to_string(level.count - 1)).push_back(']');
          // Inside the entry, once its tag is known: the tag too.
          if (n + 1 < levels_.size() && entry_.tag) text.append(" (" + entry_.tagText + ")");
          if (n + 1 < levels_.size() && !entry_.tag && untaggedAt) *untaggedAt = text.size();
          break;
        case Context::kEntry:
        case Context::kUnit:
          if (!level.key.empty()) text.append(".").append(level.key);
          break;
        case Context::kPlayers:
        case Context::kTileRows:
        case Context::kTileRow:
        case Context::kUnits:
        case Context::kPieces:
          text.append("[").append(std::to_string(level.count - 1)).push_back(']');
          break;
      }
    }
    if (!levels_.empty() && levels_.back().context == Context::kTop &&
        !levels_.back().key.empty()) {
      text = std::string(levels_.back().key);
    }
    return text.empty() ? "document" : text;
  }

  void fault(std::string_view what) {
    std::optional<std::size_t> untaggedAt;
    std::string line = place(&untaggedAt);
    line.append(": ").append(what);
    const std::size_t kept = faults_.kept.size();
    faults_.add(std::move(line));
    // The tag, should the entry give it later, goes in when the entry ends.
    if (untaggedAt && faults_.kept.size() > kept) entry_.untagged.emplace_back(kept, *untaggedAt);
  }

  // The entry's tag, now known, into the places of its faults made before.
  void tagEarlierFaults() {
    if (entry_.tag) {
      for (const auto& [index, at] : entry_.untagged) {
        faults_.kept[index].insert(at, " (" + entry_.tagText + ")");
      }
    }
    entry_.untagged.clear();
  }

  // Counts a value in the array it stands in, if it stands in one.
  void countValue() {
    if (levels_.empty()) return;
    switch (levels_.back().context) {
      case Context::kSections:
      case Context::kPlayers:
      case Context::kTileRows:
      case Context::kTileRow:
      case Context::kUnits:
      case Context::kPieces:
        ++levels_.back().count;
        break;
      default:
        break;
    }
  }

  // A value is about to be read: counts it in its array, and says whether
  // it is to be read or passed over (after a key that is not the
  // document's).
  bool beginValue() {
    if (levels_.empty()) return true;
    countValue();
    if (!skipNext_) return true;
    skipNext_ = false;
    return false;
  }

  // After a value, in an object: the next is a key.
  void endValue() {
    if (levels_.empty()) return;
    Level& level = levels_.back();
    level.key = {};
    level.entryKey.reset();
    level.unitKey.reset();
  }

  // A value of the wrong type: `got` is what it is.
  void wrongType(std::string_view got) {
    fault(std::string(got) + " where " + std::string(expected()) + " belongs");
  }

  std::string_view expected() const;

  bool scalar(std::string_view got) {
    if (skipDepth_ > 0) return true;
    if (beginValue()) wrongType(got);
    endValue();
    return true;
  }

  // Starts passing over a container value.
  bool skipContainer() {
    ++skipDepth_;
    if (skipDepth_ <= kMaxSkippedDepth) return true;
    fault("nested more than " + std::to_string(kMaxSkippedDepth) + " deep");
    return false;
  }

  bool number(std::string_view text);
  void entryNumber(std::string_view text, std::optional<std::uint64_t> value);
  void unitNumber(std::string_view text, std::optional<std::uint64_t> value);
  // What a number stands for, in a fault's words: "a " "gold" " entry".
  // Only a fault makes the text of it.
  struct What {
    std::string_view before;
    std::string_view name;
    std::string_view after;
  };
  bool inRange(std::string_view text, std::optional<std::uint64_t> value, What what,
               std::uint64_t least, std::uint64_t most);
  // A string for the entry's field `key`; `part` when it is one of the
  // field's parts.
  void entryString(std::string_view text, const EntryKey& key, bool part);
  std::optional<std::uint64_t> hexBytes(std::string_view text);
  // The code a name of `field` stands for, at most `most`; none, with a
  // fault, for a name that stands for none.
  std::optional<std::uint16_t> namedCode(NamedField field, std::string_view name,
                                         std::uint16_t most);
  void playerName(std::string_view name);
  void putPlayerValue(const SectionFields& fields, std::uint64_t index, std::uint16_t value);
  void putWordField(std::uint16_t value) {
    putWord(entry_.plan.fixed.data(), value);
    entry_.plan.fixedSize = 2;
  }
  std::optional<std::uint64_t> textBytes(std::string_view text);
  void beginEntry();
  void endEntry();
  void planEntry();
  void placeHeldEntry(const EntryPlan& plan);
  void endUnit();
  bool amountValue();
  void writeHexAgain(std::uint64_t at);

  void put(std::uint8_t byte) {
    buffer_.push_back(static_cast<char>(byte));
    if (out_ != nullptr) {
      if (buffer_.size() >= kBlockSize) flush();
    } else if (buffer_.size() > heldLimit_) {
      dropHeldMap();
    }
  }
  // The map is too large to be held: the second reading will write it.
  void dropHeldMap() {
    held_ = false;
    std::vector<char>().swap(buffer_);
    std::string().swap(entry_.heldHex);
  }
  void putTile(std::uint16_t value) {
    std::array<std::uint8_t, kTileSize> bytes{};
    putWord(bytes.data(), value);
    for (const std::uint8_t byte : bytes) put(byte);
  }
  bool writing() const { return (out_ != nullptr && !outputFailed_) || held_; }
  void writeHex(std::string_view text) {
    for (std::size_t n = 0; n + 1 < text.size(); n += 2) {
      put(static_cast<std::uint8_t>(hexDigit(text[n]) << 4 | hexDigit(text[n + 1])));
    }
  }

  BuildFaults& faults_;
  PlanStore& plans_;
  std::optional<PlanStore::Cursor> cursor_;  // in the second reading
  MapFile* document_ = nullptr;
  std::uint64_t documentSize_ = 0;
  const DocumentStream* stream_ = nullptr;
  ByteSink* out_ = nullptr;
  std::vector<char> buffer_;
  bool outputFailed_ = false;
  bool mismatch_ = false;
  // In the first reading: whether the map is being made in memory, and where
  // the entry being read starts in it.
  bool held_ = false;
  std::size_t heldLimit_ = 0;
  std::size_t entryStart_ = 0;

  std::vector<Level> levels_;
  bool skipNext_ = false;
  std::size_t skipDepth_ = 0;
  bool sectionsSeen_ = false;
  std::optional<MapDimensions> mapSize_;  // of the last "DIM " entry read
  bool schemaSeen_ = false;
  std::size_t entries_ = 0;
  Entry entry_;
  Unit unit_;
  std::array<bool, document::kUnitKeys.size()> unitSeen_{};
};

}  // namespace keldorscan::keldormap::build
