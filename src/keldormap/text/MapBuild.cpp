#include "keldormap/text/MapBuild.hpp"

// RAPIDJSON_SSE2 stays undefined, as where RapidJSON writes.
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "common/CodePage437.hpp"
#include "common/Utf8.hpp"
#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/text/BuildPlan.hpp"
#include "keldormap/text/DocumentExcerpt.hpp"
#include "keldormap/text/DocumentFields.hpp"
#include "keldormap/text/DocumentStream.hpp"
#include "keldormap/text/MapDocument.hpp"
#include "keldormap/text/MapJudgement.hpp"

namespace keldorscan::keldormap {

namespace {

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

// The characters of UTF-8 text: the bytes that start one.
std::size_t utf8Characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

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
  std::string place() const {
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
    std::string line = place();
    line.append(": ").append(what);
    faults_.add(std::move(line));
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
  bool schemaSeen_ = false;
  std::size_t entries_ = 0;
  Entry entry_;
  Unit unit_;
  std::array<bool, document::kUnitKeys.size()> unitSeen_{};
};

std::string_view DocumentHandler::expected() const {
  if (levels_.empty()) return "an object";
  const Level& level = levels_.back();
  switch (level.context) {
    case Context::kRoot:
      return "an object";
    case Context::kTop:
      return "an array of entries";
    case Context::kSections:
      return "an entry (an object)";
    case Context::kEntry: {
      const std::optional<EntryKey>& key = level.entryKey;
      if (!key) return "a value";
      switch (key->field) {
        case Field::kTag:
          return "a tag (a string of 4 characters)";
        case Field::kGap:
        case Field::kHex:
          return "a string of hexadecimal digits, or an array of them";
        case Field::kText:
          return "a string, or an array of strings";
        case Field::kLength:
        case Field::kWord:
        case Field::kRows:
        case Field::kColumns:
          return "a number";
        case Field::kPlayers:
          return "an array of numbers, one per player";
        case Field::kTiles:
          return "an array of rows of tile values";
        case Field::kUnits:
          return "an array of unit objects";
        case Field::kCount:
          break;
      }
      return "a value";
    }
    case Context::kPlayers:
    case Context::kTileRow:
    case Context::kUnit:
      return "a number";
    case Context::kTileRows:
      return "a row (an array of tile values)";
    case Context::kUnits:
      return "a unit (an object)";
    case Context::kPieces:
      return "a string";
  }
  return "a value";
}

bool DocumentHandler::StartObject() {
  if (skipDepth_ > 0 || !beginValue()) return skipContainer();
  const Context context = levels_.empty() ? Context::kRoot : levels_.back().context;
  switch (context) {
    case Context::kRoot:
      levels_.emplace_back(Context::kTop);
      return true;
    case Context::kSections:
      levels_.emplace_back(Context::kEntry);
      beginEntry();
      return true;
    case Context::kUnits:
      levels_.emplace_back(Context::kUnit);
      unit_ = {};
      return true;
    default:
      wrongType("an object");
      return skipContainer();
  }
}

bool DocumentHandler::StartArray() {
  if (skipDepth_ > 0 || !beginValue()) return skipContainer();
  if (levels_.empty()) {
    wrongType("an array");
    return false;
  }
  Level& level = levels_.back();
  Context next = Context::kRoot;
  if (level.context == Context::kTop && level.key == document::kSections) {
    next = Context::kSections;
    sectionsSeen_ = true;
  } else if (level.context == Context::kEntry) {
    const std::optional<EntryKey>& key = level.entryKey;
    if (key && key->field == Field::kPlayers) next = Context::kPlayers;
    if (key && key->field == Field::kTiles) next = Context::kTileRows;
    if (key && key->field == Field::kUnits) next = Context::kUnits;
    // A long text or hexadecimal string comes in parts.
    if (key &&
        (key->field == Field::kText || key->field == Field::kHex || key->field == Field::kGap)) {
      next = Context::kPieces;
    }
  } else if (level.context == Context::kTileRows) {
    next = Context::kTileRow;
    if (level.count == kMostRows + 1) {
      fault("more than " + std::to_string(kMostRows) + " rows: no map holds more");
    }
  }
  if (next == Context::kRoot) {
    wrongType("an array");
    return skipContainer();
  }
  levels_.emplace_back(next);
  return true;
}

bool DocumentHandler::EndObject(rapidjson::SizeType /*members*/) {
  if (skipDepth_ > 0) {
    --skipDepth_;
    if (skipDepth_ == 0) endValue();
    return true;
  }
  const Context context = levels_.back().context;
  levels_.back().key = {};
  if (context == Context::kEntry) endEntry();
  if (context == Context::kUnit) endUnit();
  levels_.pop_back();
  endValue();
  return writing() || out_ == nullptr;
}

bool DocumentHandler::EndArray(rapidjson::SizeType /*elements*/) {
  if (skipDepth_ > 0) {
    --skipDepth_;
    if (skipDepth_ == 0) endValue();
    return true;
  }
  const Context context = levels_.back().context;
  levels_.pop_back();
  if (context == Context::kTileRows || context == Context::kUnits) entry_.bulkDone = true;
  if (context == Context::kPieces && levels_.back().entryKey->field == Field::kText) {
    entry_.bulkDone = true;
  }
  endValue();
  return true;
}

bool DocumentHandler::Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
  if (skipDepth_ > 0) return true;
  const std::string_view name(text, length);
  Level& level = levels_.back();
  const auto unknown = [&] {
    fault(std::string("unknown field ").append(quoted(name)));
    skipNext_ = true;
  };
  const auto twice = [&](std::string_view key) {
    level.key = key;
    fault("given twice");
    level.key = {};
    skipNext_ = true;
  };
  switch (level.context) {
    case Context::kTop:
      if (name == document::kSchemaKey) {
        if (schemaSeen_) return twice(document::kSchemaKey), true;
        schemaSeen_ = true;
        level.key = document::kSchemaKey;
        return true;
      }
      if (name != document::kSections) return unknown(), true;
      if (sectionsSeen_) return twice(document::kSections), true;
      level.key = document::kSections;
      return true;
    case Context::kEntry: {
      const std::optional<EntryKey> key = document::entryKey(name);
      if (!key) return unknown(), true;
      const auto index = static_cast<std::size_t>(key->field);
      // "text" is one field whichever text section holds it; a player
      // field is one field of its own section.
      if (entry_.seen[index]) return twice(key->name), true;
      entry_.seen[index] = true;
      entry_.owners[index] = key->owner;
      entry_.names[index] = key->name;
      if (key->field == Field::kHex && stream_ != nullptr) entry_.hexAt = stream_->Tell();
      level.key = key->name;
      level.entryKey = key;
      return true;
    }
    case Context::kUnit: {
      const std::optional<UnitKey> key = document::unitKey(name);
      if (!key) return unknown(), true;
      const auto index = static_cast<std::size_t>(*key);
      if (unit_.values[index] || unitSeen_[index]) return twice(document::kUnitKeys[index]), true;
      unitSeen_[index] = true;
      level.key = document::kUnitKeys[index];
      level.unitKey = key;
      return true;
    }
    default:
      return true;
  }
}

bool DocumentHandler::RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
  if (skipDepth_ > 0) return true;
  if (!beginValue()) {
    endValue();
    return true;
  }
  const bool ok = number({text, length});
  endValue();
  return ok;
}

bool DocumentHandler::inRange(std::string_view text, std::optional<std::uint64_t> value, What what,
                              std::uint64_t least, std::uint64_t most) {
  if (value && *value >= least && *value <= most) return true;
  std::string message(text.substr(0, 32));
  if (text.size() > 32) message += "...";
  message.append(" is not ").append(what.before).append(what.name).append(what.after);
  message.append(" (" + std::to_string(least) + " to " + std::to_string(most) + ")");
  fault(message);
  return false;
}

bool DocumentHandler::number(std::string_view text) {
  const std::optional<std::uint64_t> value = document::wholeNumber(text);
  const Context context = levels_.empty() ? Context::kRoot : levels_.back().context;
  switch (context) {
    case Context::kEntry:
      entryNumber(text, value);
      return true;
    case Context::kPlayers: {
      const Level& level = levels_.back();
      const std::optional<EntryKey> key = levels_[levels_.size() - 2].entryKey;
      const SectionFields& fields = *key->owner;
      if (level.count > kPlayerCount) {
        fault("a section has " + std::to_string(kPlayerCount) +
              " players' entries: the bytes after them go in \"hex\"");
        return true;
      }
      const std::uint64_t most = largestPlayerEntry(fields.entrySize);
      if (!inRange(text, value, {"a ", fields.field, " entry"}, 0, most)) return true;
      putPlayerValue(fields, level.count - 1, static_cast<std::uint16_t>(*value));
      return true;
    }
    case Context::kTileRow:
      if (levels_.back().count > kMostTilesInRow) {
        if (levels_.back().count == kMostTilesInRow + 1) {
          fault("a row of more than " + std::to_string(kMostTilesInRow) +
                " tiles: no map row holds more");
        }
        return true;
      }
      if (!inRange(text, value, {"a tile value", {}, {}}, 0, 0xFFFF)) return true;
      entry_.bulk += kTileSize;
      if (writing()) putTile(static_cast<std::uint16_t>(*value));
      return true;
    case Context::kUnit:
      unitNumber(text, value);
      return true;
    default:
      wrongType("a number");
      return true;
  }
}

void DocumentHandler::entryNumber(std::string_view text, std::optional<std::uint64_t> value) {
  const std::optional<EntryKey> key = levels_.back().entryKey;
  if (!key) return;
  switch (key->field) {
    case Field::kLength:
      if (inRange(text, value, {"a section length", {}, {}}, 0, kMaxPayload)) {
        entry_.length = static_cast<std::uint32_t>(*value);
      }
      return;
    case Field::kWord:
      if (inRange(text, value, {"a ", key->name, " value"}, 0, 0xFFFF)) {
        putWordField(static_cast<std::uint16_t>(*value));
      }
      return;
    case Field::kRows:
    case Field::kColumns:
      if (inRange(text, value, {"a number of ", key->name, {}}, 0, 0xFFFF)) {
        // Each stands in the map size's layout where its twin leaves it.
        MapDimensions size = mapSizeFrom(std::span(entry_.plan.fixed).first<kMapSizePayloadSize>());
        (key->field == Field::kRows ? size.rows : size.columns) =
            static_cast<std::uint16_t>(*value);
        const auto bytes = mapSizeBytes(size);
        std::copy(bytes.begin(), bytes.end(), entry_.plan.fixed.begin());
        entry_.plan.fixedSize = static_cast<std::uint8_t>(kMapSizePayloadSize);
      }
      return;
    default:
      wrongType("a number");
      return;
  }
}

void DocumentHandler::unitNumber(std::string_view text, std::optional<std::uint64_t> value) {
  const std::optional<UnitKey> key = levels_.back().unitKey;
  if (!key) return;
  const std::string_view name = levels_.back().key;
  std::uint64_t least = 0;
  std::uint64_t most = 0xFF;
  What what{"a unit's ", name, " byte"};
  switch (*key) {
    case UnitKey::kX:
    case UnitKey::kY:
      most = 0xFFFF;
      what.after = {};
      break;
    case UnitKey::kType:
      what = {"a unit type", {}, {}};
      break;
    case UnitKey::kPlayer:
      least = 1;
      most = 0x100;
      what = {"a player", {}, {}};
      break;
    case UnitKey::kValue:
    case UnitKey::kExtra:
      break;
    case UnitKey::kAmount:
      // Checked against the type when the unit ends.
      most = std::numeric_limits<std::uint64_t>::max();
      what = {"an amount", {}, {}};
      break;
  }
  if (inRange(text, value, what, least, most))
    unit_.values[static_cast<std::size_t>(*key)] = *value;
}

void DocumentHandler::endUnit() {
  const auto index = [](UnitKey key) { return static_cast<std::size_t>(key); };
  // "amount" stands in place of "value", for the types whose value is one.
  const bool byAmount = unitSeen_[index(UnitKey::kAmount)];
  if (byAmount && unitSeen_[index(UnitKey::kValue)]) fault("\"value\" and \"amount\": give one");
  bool whole = true;
  for (std::size_t n = 0; n < unit_.values.size(); ++n) {
    const auto key = static_cast<UnitKey>(n);
    if (key == UnitKey::kAmount || (key == UnitKey::kValue && byAmount)) continue;
    if (unit_.values[n]) continue;
    whole = false;
    // A value given but out of range has its fault already.
    if (!unitSeen_[n]) fault(std::string("no ").append(quoted(document::kUnitKeys[n])));
  }
  if (byAmount) whole = amountValue() && whole;
  unitSeen_ = {};
  entry_.bulk += kUnitRecordSize;
  if (!whole || !writing()) return;
  const auto value = [&](UnitKey key) { return *unit_.values[index(key)]; };
  const UnitRecordFields record{
      .x = static_cast<std::uint16_t>(value(UnitKey::kX)),
      .y = static_cast<std::uint16_t>(value(UnitKey::kY)),
      .type = static_cast<std::uint8_t>(value(UnitKey::kType)),
      .owner = static_cast<std::uint8_t>(value(UnitKey::kPlayer) - 1),
      .value = static_cast<std::uint8_t>(value(UnitKey::kValue)),
      .extra = static_cast<std::uint8_t>(value(UnitKey::kExtra)),
  };
  for (const std::uint8_t byte : unitRecordBytes(record)) put(byte);
}

// A unit's "amount" as its value byte, in unit_; false, with a fault, when
// its type holds no amount or no value gives the amount.
bool DocumentHandler::amountValue() {
  const std::optional<std::uint64_t>& amount =
      unit_.values[static_cast<std::size_t>(UnitKey::kAmount)];
  const std::optional<std::uint64_t>& type = unit_.values[static_cast<std::size_t>(UnitKey::kType)];
  if (!amount || !type) return false;
  if (!isResourceType(static_cast<std::uint8_t>(*type))) {
    fault("\"amount\" is for a gold mine or an oil patch (types " + std::to_string(kGoldMineType) +
          " and " + std::to_string(kOilPatchType) + "): give \"value\"");
    return false;
  }
  const std::optional<std::uint8_t> value = document::valueOfAmount(*amount);
  if (!value) {
    fault(document::amountFault(*amount));
    return false;
  }
  unit_.values[static_cast<std::size_t>(UnitKey::kValue)] = *value;
  return true;
}

std::optional<std::uint16_t> DocumentHandler::namedCode(NamedField field, std::string_view name,
                                                        std::uint16_t most) {
  const document::NamedValue named = document::codeOfDocumentName(field, name);
  if (!named.code) {
    fault(named.fault);
    return std::nullopt;
  }
  if (*named.code > most) {
    fault(quoted(name) + " is code " + std::to_string(*named.code) + ", past " +
          std::to_string(most));
    return std::nullopt;
  }
  return named.code;
}

void DocumentHandler::playerName(std::string_view name) {
  const std::optional<EntryKey> key = levels_[levels_.size() - 2].entryKey;
  const SectionFields& fields = *key->owner;
  const std::uint64_t index = levels_.back().count - 1;
  if (index >= kPlayerCount) {
    fault("a section has " + std::to_string(kPlayerCount) +
          " players' entries: the bytes after them go in \"hex\"");
    return;
  }
  if (!fields.names) {
    wrongType("a string");
    return;
  }
  if (const auto code = namedCode(*fields.names, name, largestPlayerEntry(fields.entrySize))) {
    putPlayerValue(fields, index, *code);
  }
}

void DocumentHandler::putPlayerValue(const SectionFields& fields, std::uint64_t index,
                                     std::uint16_t value) {
  const std::size_t at = static_cast<std::size_t>(index) * fields.entrySize;
  putPlayerEntry(fields.entrySize, entry_.plan.fixed.data() + at, value);
  entry_.plan.fixedSize = std::max<std::uint8_t>(entry_.plan.fixedSize,
                                                 static_cast<std::uint8_t>(at + fields.entrySize));
}

std::optional<std::uint64_t> DocumentHandler::hexBytes(std::string_view text) {
  for (std::size_t n = 0; n < text.size(); ++n) {
    if (hexDigit(text[n]) >= 0) continue;
    fault("character " + std::to_string(n) + " is not a hexadecimal digit");
    return std::nullopt;
  }
  if (text.size() % 2 != 0) {
    fault("an odd number of hexadecimal digits: two make a byte");
    return std::nullopt;
  }
  return text.size() / 2;
}

// The bytes of a text in code page 437; empty, with a fault, when one of
// its characters is not in the code page.
std::optional<std::uint64_t> DocumentHandler::textBytes(std::string_view text) {
  std::uint64_t bytes = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = utf8CharacterAt(text, at);
    if (character.length == 0) {
      fault("not UTF-8");
      return std::nullopt;
    }
    const std::optional<std::uint8_t> byte = codePage437Byte(character.point);
    if (!byte) {
      // U+XXXX: at least four upper-case hexadecimal digits.
      std::string name = "U+";
      for (int shift = character.point > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
        name.push_back("0123456789ABCDEF"[character.point >> shift & 0xF]);
      }
      fault(name.append(" is not a character of code page 437"));
      return std::nullopt;
    }
    if (writing()) put(*byte);
    ++bytes;
    at += character.length;
  }
  return bytes;
}

bool DocumentHandler::String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
  if (skipDepth_ > 0) return true;
  if (!beginValue()) {
    endValue();
    return true;
  }
  if (length > document::kLongestString &&
      utf8Characters({text, length}) > document::kLongestString) {
    fault("a string of more than " + std::to_string(document::kLongestString) +
          " characters, longer than any a document holds (a long text or hex is an array of "
          "strings)");
    endValue();
    return true;
  }
  if (!levels_.empty() && levels_.back().context == Context::kEntry) {
    entryString({text, length}, *levels_.back().entryKey, false);
  } else if (!levels_.empty() && levels_.back().context == Context::kPieces) {
    entryString({text, length}, *levels_[levels_.size() - 2].entryKey, true);
  } else if (!levels_.empty() && levels_.back().context == Context::kPlayers) {
    playerName({text, length});
  } else if (!levels_.empty() && levels_.back().context == Context::kUnit &&
             levels_.back().unitKey == UnitKey::kType) {
    if (const auto code = namedCode(NamedField::kUnitType, {text, length}, 0xFF)) {
      unit_.values[static_cast<std::size_t>(UnitKey::kType)] = *code;
    }
  } else if (!levels_.empty() && levels_.back().context == Context::kTop) {
    // The value of "$schema": any string.
  } else {
    wrongType("a string");
  }
  endValue();
  return writing() || out_ == nullptr;
}

void DocumentHandler::entryString(std::string_view text, const EntryKey& key, bool part) {
  switch (key.field) {
    case Field::kTag: {
      Tag tag{};
      std::size_t count = 0;
      for (std::size_t at = 0; at < text.size(); ++count) {
        const Utf8Character character = utf8CharacterAt(text, at);
        const std::optional<std::uint8_t> byte =
            character.length == 0 ? std::nullopt : codePage437Byte(character.point);
        if (!byte) {
          fault(quoted(text) + " is not a tag: a character is not in code page 437");
          return;
        }
        if (count < tag.size()) tag[count] = static_cast<char>(*byte);
        at += character.length;
      }
      if (count != tag.size()) {
        fault(quoted(text) + " is not a tag: a tag is 4 characters");
        return;
      }
      entry_.tag = tag;
      entry_.tagText = text;
      return;
    }
    case Field::kGap:
    case Field::kHex: {
      const std::optional<std::uint64_t> bytes = hexBytes(text);
      if (!bytes) return;
      entry_.hex += *bytes;
      if (!writing()) return;
      // "hex" goes after the fields: held back until the entry ends where
      // the map is held, and in the second reading read again once the
      // bulk field is written.
      if (key.field == Field::kHex && held_) {
        entry_.heldHex.append(text);
        if (buffer_.size() + entry_.heldHex.size() / 2 > heldLimit_) dropHeldMap();
      } else if (key.field == Field::kHex && entry_.plan.hasBulk && !entry_.bulkDone) {
        entry_.hexDeferred = true;
      } else {
        writeHex(text);
      }
      return;
    }
    case Field::kText:
      if (const std::optional<std::uint64_t> bytes = textBytes(text)) entry_.bulk += *bytes;
      if (!part) entry_.bulkDone = true;
      return;
    case Field::kWord:
      if (key.owner->names) {
        if (const auto code = namedCode(*key.owner->names, text, 0xFFFF)) putWordField(*code);
        return;
      }
      wrongType("a string");
      return;
    default:
      wrongType("a string");
      return;
  }
}

void DocumentHandler::beginEntry() {
  entry_ = {};
  const std::size_t index = entries_++;
  if (out_ == nullptr) {
    entryStart_ = buffer_.size();
    return;
  }
  if (index >= plans_.size() || !cursor_->next(entry_.plan)) {
    mismatch_ = true;
    return;
  }
  if (entry_.plan.gap || !writing()) return;
  for (const std::uint8_t byte : entry_.plan.header) put(byte);
  for (std::size_t n = 0; n < entry_.plan.fixedSize; ++n) put(entry_.plan.fixed[n]);
}

void DocumentHandler::endEntry() {
  if (out_ == nullptr) {
    planEntry();
    if (held_) placeHeldEntry(plans_.back());
    return;
  }
  EntryPlan& plan = entry_.plan;
  {
    // The second reading: the bytes held back, and a check that the
    // document is as it was.
    if (writing() && entry_.hexDeferred && entry_.hexAt) writeHexAgain(*entry_.hexAt);
    if (entry_.bulk + entry_.hex + plan.fixedSize != plan.payload) mismatch_ = true;
  }
}

// Reads the "hex" value whose key ends at byte `at` of the document again,
// and writes its bytes: a string, or an array of strings, which the first
// reading found sound.
void DocumentHandler::writeHexAgain(std::uint64_t at) {
  struct HexPieces : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, HexPieces> {
    explicit HexPieces(DocumentHandler& owner) : owner(owner) {}
    bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
      owner.writeHex({text, length});
      return true;
    }
    DocumentHandler& owner;
  };
  DocumentStream stream(*document_, documentSize_, at);
  // Past the blanks and the colon between the key and its value.
  while (stream.Peek() == ' ' || stream.Peek() == '\t' || stream.Peek() == '\n' ||
         stream.Peek() == '\r' || stream.Peek() == ':') {
    stream.Take();
  }
  HexPieces pieces(*this);
  DocumentReader reader;
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag |
                   rapidjson::kParseValidateEncodingFlag>(stream, pieces);
  if (result.IsError() || stream.failed()) mismatch_ = true;
}

// In the map held in memory: the header and fixed fields go before the
// entry's bytes, its "hex" after them.
void DocumentHandler::placeHeldEntry(const EntryPlan& plan) {
  if (plan.gap) return;
  const auto at = buffer_.begin() + static_cast<std::ptrdiff_t>(entryStart_);
  buffer_.insert(at, plan.header.begin(), plan.header.end());
  buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(entryStart_ + plan.header.size()),
                 plan.fixed.begin(), plan.fixed.begin() + plan.fixedSize);
  writeHex(entry_.heldHex);
}

// The first reading's checks of a whole entry, and its plan.
void DocumentHandler::planEntry() {
  EntryPlan& plan = entry_.plan;
  const auto owner = [&](Field field) { return entry_.owners[static_cast<std::size_t>(field)]; };
  if (has(Field::kGap)) {
    plan.gap = true;
    plan.payload = entry_.hex;
    for (std::size_t n = 0; n < entry_.seen.size(); ++n) {
      if (entry_.seen[n] && static_cast<Field>(n) != Field::kGap) {
        fault("a gap entry holds \"gap\" alone");
        break;
      }
    }
    plans_.add(plan);
    return;
  }
  if (!entry_.tag) {
    if (!has(Field::kTag)) fault("no \"tag\" (nor \"gap\")");
    plans_.add(plan);
    return;
  }
  const SectionFields* fields = document::sectionFields(*entry_.tag);
  const std::string tagText(entry_.tag->begin(), entry_.tag->end());
  for (std::size_t n = 0; n < entry_.seen.size(); ++n) {
    const auto field = static_cast<Field>(n);
    if (!entry_.seen[n] || field == Field::kTag || field == Field::kLength ||
        field == Field::kHex) {
      continue;
    }
    const bool belongs = field == Field::kText ? fields && fields->kind == PayloadKind::kText
                                               : fields && owner(field) == fields;
    if (!belongs) {
      fault(quoted(entry_.names[n])
                .append(" is not a field of a ")
                .append(quoted(tagText))
                .append(" section"));
    }
  }
  if (has(Field::kRows) != has(Field::kColumns)) {
    fault(has(Field::kRows) ? "\"rows\" without \"columns\"" : "\"columns\" without \"rows\"");
  }
  plan.hasBulk = has(Field::kText) || has(Field::kTiles) || has(Field::kUnits);
  plan.payload = plan.fixedSize + entry_.bulk + entry_.hex;
  if (plan.payload > kMaxPayload) {
    fault("a payload of " + std::to_string(plan.payload) + " bytes: a section holds at most " +
          std::to_string(kMaxPayload));
  }
  plan.header = sectionHeaderBytes(
      *entry_.tag, entry_.length.value_or(static_cast<std::uint32_t>(plan.payload)));
  plans_.add(plan);
}

// A fault in the document's JSON at byte `offset`: its line and column, the
// message, and the line with a caret under the column.
std::string syntaxFault(MapFile& document, std::uint64_t size, std::uint64_t offset,
                        std::string_view message) {
  const std::string excerpt = documentExcerpt(document, size, offset);
  const std::size_t end = excerpt.find('\n');
  return excerpt.substr(0, end) + ": " + std::string(message) + excerpt.substr(end);
}

// The byte at `offset` of the document, when it has one.
std::optional<char> documentByte(MapFile& document, std::uint64_t size, std::uint64_t offset) {
  if (offset >= size) return std::nullopt;
  std::uint8_t byte = 0;
  if (document.readAt(offset, std::span(&byte, 1)).count != 1) return std::nullopt;
  return static_cast<char>(byte);
}

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseValidateEncodingFlag;

// One reading of the whole document; false when its JSON did not parse
// (with a fault) or the reading was stopped.
bool readDocument(MapFile& document, std::uint64_t size, DocumentHandler& handler,
                  BuildFaults& faults, bool& unreadable) {
  DocumentStream stream(document, size);
  handler.attach(document, size, stream);
  DocumentReader reader;
  rapidjson::ParseResult result;
  try {
    result = reader.Parse<kParseFlags>(stream, handler);
  } catch (const ValueTooLong&) {
    unreadable = stream.failed();
    if (!unreadable) {
      handler.faultAtNextValue("a string or number of more than " +
                               std::to_string(document::kLongestString) +
                               " characters, longer than any a document holds (a long text or "
                               "hex is an array of strings)");
    }
    return false;
  }
  unreadable = stream.failed();
  if (unreadable) return false;
  if (result.IsError()) {
    const rapidjson::ParseErrorCode code = result.Code();
    if (code == rapidjson::kParseErrorTermination) return false;
    if (code == rapidjson::kParseErrorNumberTooBig) {
      handler.faultAtNextValue("a number too large for any value of a map");
    } else if (documentByte(document, size, result.Offset()) == '\0') {
      faults.add(syntaxFault(document, size, result.Offset(),
                             "a NUL byte, which a JSON document does not hold"));
    } else {
      faults.add(syntaxFault(document, size, result.Offset(), rapidjson::GetParseError_En(code)));
    }
    return false;
  }
  // The reader stops at a NUL byte as at the end.
  if (stream.Tell() < size) {
    faults.add(syntaxFault(document, size, stream.Tell(),
                           "a NUL byte, which a JSON document does not hold: the document "
                           "ends before it, or nothing may follow it"));
    return false;
  }
  handler.finish();
  return true;
}

// A map held in memory, as a file for the decoder to judge.
class HeldMap final : public MapFile {
 public:
  explicit HeldMap(std::span<const char> bytes) : bytes_(bytes) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= bytes_.size()) return {};
    const std::size_t count = std::min(into.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return {count, false};
  }
  bool close() override { return true; }

 private:
  std::span<const char> bytes_;
};

// The map made in a work file: the bytes go there as the second reading
// makes them, and are read back to be judged and then handed on.
class ScratchMap final : public ByteSink, public MapFile {
 public:
  explicit ScratchMap(std::unique_ptr<SortWorkFile> file) : file_(std::move(file)) {}

  bool write(std::span<const char> bytes) override {
    if (!file_->append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
      return false;
    }
    size_ += bytes.size();
    return true;
  }
  std::string failure() const override { return {}; }

  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= size_) return {};
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    if (!file_->readAt(offset, into.first(count))) return {0, true};
    return {count, false};
  }
  bool close() override { return true; }

  std::uint64_t size() const { return size_; }

  // Hands the whole map to `out`, a block at a time.
  BuildOutcome copyTo(ByteSink& out) {
    std::vector<std::uint8_t> block(kBlockSize);
    for (std::uint64_t at = 0; at < size_;) {
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size_ - at));
      if (!file_->readAt(at, std::span(block).first(count))) return BuildOutcome::kScratchFailed;
      if (!out.write({reinterpret_cast<const char*>(block.data()), count})) {
        return BuildOutcome::kOutputFailed;
      }
      at += count;
    }
    return BuildOutcome::kWritten;
  }

 private:
  std::unique_ptr<SortWorkFile> file_;
  std::uint64_t size_ = 0;
};

}  // namespace

BuildOutcome buildMap(MapFile& document, std::uint64_t size, ByteSink& out, BuildReport& report,
                      const BuildOptions& options) {
  PlanStore plans(options.scratch);
  bool unreadable = false;
  BuildFaults& faults = report.faults;
  DocumentHandler check(faults, plans, options.mapHeldWhole);
  readDocument(document, size, check, faults, unreadable);
  if (unreadable) return BuildOutcome::kUnreadable;
  if (plans.failed()) {
    report.scratchFailure = options.scratch->failure();
    return BuildOutcome::kScratchFailed;
  }
  if (faults.count > 0) return BuildOutcome::kInvalid;
  const auto judged = [&](MapFile& map, std::uint64_t mapSize) {
    if (!judgeBuiltMap(map, mapSize, plans, report.problems)) return BuildOutcome::kScratchFailed;
    return report.problems.count > 0 && !options.allowProblems ? BuildOutcome::kProblems
                                                               : BuildOutcome::kWritten;
  };
  if (check.heldWhole()) {
    HeldMap held(check.heldMap());
    if (const BuildOutcome verdict = judged(held, check.heldMap().size());
        verdict != BuildOutcome::kWritten) {
      return verdict;
    }
    return out.write(check.heldMap()) ? BuildOutcome::kWritten : BuildOutcome::kOutputFailed;
  }

  std::unique_ptr<SortWorkFile> file =
      options.scratch != nullptr ? options.scratch->createWorkFile() : nullptr;
  const auto scratchFailed = [&] {
    if (options.scratch != nullptr) report.scratchFailure = options.scratch->failure();
    return BuildOutcome::kScratchFailed;
  };
  if (!file) return scratchFailed();
  ScratchMap scratch(std::move(file));
  BuildFaults again;
  DocumentHandler write(again, plans, scratch);
  const bool read = readDocument(document, size, write, again, unreadable);
  if (write.outputFailed() || !write.flush()) return scratchFailed();
  if (unreadable) return BuildOutcome::kUnreadable;
  if (!read || again.count > 0 || !write.matchedPlans()) return BuildOutcome::kChanged;
  if (const BuildOutcome verdict = judged(scratch, scratch.size());
      verdict != BuildOutcome::kWritten) {
    return verdict == BuildOutcome::kScratchFailed ? scratchFailed() : verdict;
  }
  const BuildOutcome copied = scratch.copyTo(out);
  return copied == BuildOutcome::kScratchFailed ? scratchFailed() : copied;
}

}  // namespace keldorscan::keldormap
