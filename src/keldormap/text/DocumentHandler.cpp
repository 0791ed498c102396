/*
 * Turns the SAX events of a JSON map document into the bytes of a map, in one or two readings by
 * the same callbacks. levels_ holds the open containers; its top decides what a value means, and
 * the keys in it give faults their place. In the first reading endEntry plans an entry once its
 * size is known, and the map is built in buffer_ while it fits. The second reading takes the plans
 * back in the same order, so beginEntry can write header and fixed fields before the values
 * arrive. Faults are collected, and reading mostly goes on past them.
 */
#include "keldormap/text/DocumentHandler.hpp"

#include <algorithm>
#include <limits>

#include "common/CodePage437.hpp"
#include "common/Utf8.hpp"

namespace keldorscan::keldormap::build {

namespace {

// The characters of UTF-8 text: the bytes that start one.
std::size_t utf8Characters(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx and are left out: "é" is C3 A9, where C3 counts and
  // A9 does not, giving 1.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

// Gives wrongType the second half of its message. It reads the key still set in the top level, so
// it has to run before endValue clears that key.
std::string_view DocumentHandler::expected() const {
  if (levels_.empty()) return "an object";
  const Level& level = levels_.back();
  switch (level.context) {
    case Context::kRoot:
      return "an object";
    case Context::kTop:
      return level.key == document::kSchemaKey ? "a string" : "an array of entries";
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
  // Inside a passed-over container beginValue is not reached, so nothing in it is counted or
  // checked. Otherwise a pending skipNext_ is used up here, and the container it was meant for
  // starts the skip.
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
      // Clears the values alone; unitSeen_ was cleared when the unit before ended.
      unit_ = {};
      return true;
    default:
      // The fault comes before the skip and while the key is still set, so it names the member.
      // The matching EndObject brings skipDepth_ back to 0 and clears the key.
      wrongType("an object");
      return skipContainer();
  }
}

bool DocumentHandler::StartArray() {
  if (skipDepth_ > 0 || !beginValue()) return skipContainer();
  if (levels_.empty()) {
    wrongType("an array");
    // An array as the whole document leaves nothing to check, and false makes RapidJSON stop.
    return false;
  }
  Level& level = levels_.back();
  // No array opens a kRoot level, so kRoot serves here as the mark for "no array belongs here".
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
    // beginValue has already counted this row. Testing for equality gives one fault, at row 65536,
    // and not another for each row after it.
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
    // The outermost skipped container has closed, so the level that held it is ready for its next
    // key.
    if (skipDepth_ == 0) endValue();
    return true;
  }
  const Context context = levels_.back().context;
  // Faults found at the end concern the whole entry or unit, so their place must stop at
  // "sections[3]" and not name a member.
  levels_.back().key = {};
  if (context == Context::kEntry) {
    // Runs before the level is popped, because place() needs it to locate the faults.
    // tagEarlierFaults then puts the tag into faults that were made before "tag" was read.
    endEntry();
    tagEarlierFaults();
  }
  if (context == Context::kUnit) endUnit();
  // Popped before endValue, so that the key cleared is the parent's.
  levels_.pop_back();
  endValue();
  // In the first reading this is true even after the held map was dropped, since checking goes on.
  // In the second it turns false once the output has failed, which stops the parse.
  return writing() || out_ == nullptr;
}

bool DocumentHandler::EndArray(rapidjson::SizeType /*elements*/) {
  if (skipDepth_ > 0) {
    --skipDepth_;
    if (skipDepth_ == 0) endValue();
    return true;
  }
  // Context and count are copied because the level is popped before they are used; from then on
  // the top level is the parent.
  const Context context = levels_.back().context;
  const std::uint64_t elements = levels_.back().count;
  levels_.pop_back();
  if (context == Context::kTileRow && mapSize_ && elements != mapSize_->columns &&
      entry_.plan.oddRow == EntryPlan::kNoRow) {
    // The first row unlike the map size, for a problem of the tile count.
    entry_.plan.oddRow = static_cast<std::uint32_t>(levels_.back().count - 1);
    // The parent has already counted this row, hence the count less one above. In a map of 128
    // columns whose fourth row has 127 tiles, oddRow is 3 and oddRowTiles is 127.
    entry_.plan.oddRowTiles = static_cast<std::uint32_t>(elements);
  }
  if (context == Context::kTileRows) {
    entry_.plan.tileRows = static_cast<std::uint32_t>(std::min<std::uint64_t>(elements, kMostRows));
    entry_.plan.rowTiles = mapSize_ ? mapSize_->columns : 0;
  }
  // Tells entryString that a "hex" read from now on may be written straight after the bulk bytes.
  if (context == Context::kTileRows || context == Context::kUnits) entry_.bulkDone = true;
  // The parent's entryKey is still set here, as endValue runs further down. Pieces of "hex" or
  // "gap" are not bulk and leave bulkDone alone.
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
  // The key is left unset, so the fault's place is the object and its text names the field.
  // skipNext_ makes the next beginValue pass the value over.
  const auto unknown = [&] {
    fault(std::string("unknown field ").append(quoted(name)));
    skipNext_ = true;
  };
  // Sets the key just long enough for the fault to name it. The second value is skipped, so the
  // first one stands.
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
        // The level keeps a view, so it gets the constant and not `name`, whose characters belong
        // to the reader and do not outlast this call.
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
      // planEntry compares this owner with the section's own fields once the tag is known, since
      // "tag" may come after the fields.
      entry_.owners[index] = key->owner;
      entry_.names[index] = key->name;
      // The stream stands just past the key's closing quote here. writeHexAgain starts from this
      // offset if the value has to wait for the bulk bytes.
      if (key->field == Field::kHex && stream_ != nullptr) entry_.hexAt = stream_->Tell();
      level.key = key->name;
      level.entryKey = key;
      return true;
    }
    case Context::kUnit: {
      const std::optional<UnitKey> key = document::unitKey(name);
      if (!key) return unknown(), true;
      const auto index = static_cast<std::size_t>(*key);
      // A value that was rejected leaves unit_.values empty, so unitSeen_ is what shows that the
      // key was given before.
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
  // The key is cleared after the number is handled, because both the handling and its faults need
  // it.
  const bool ok = number({text, length});
  endValue();
  return ok;
}

// An empty `value` fails like one outside the range. For example, 70000 as a tile gives "70000 is
// not a tile value (0 to 65535)". The text is cut to 32 characters, as a number in a document can
// be of great length.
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

// Returns true in every case: a bad number is a fault to report, not a reason to stop reading.
bool DocumentHandler::number(std::string_view text) {
  const std::optional<std::uint64_t> value = document::wholeNumber(text);
  const Context context = levels_.empty() ? Context::kRoot : levels_.back().context;
  switch (context) {
    case Context::kEntry:
      entryNumber(text, value);
      return true;
    case Context::kPlayers: {
      const Level& level = levels_.back();
      // The players' array lies directly on its entry, so the level below the top holds the
      // field's key until the array ends.
      const std::optional<EntryKey> key = levels_[levels_.size() - 2].entryKey;
      const SectionFields& fields = *key->owner;
      if (level.count > kPlayerCount) {
        fault("a section has " + std::to_string(kPlayerCount) +
              " players' entries: the bytes after them go in \"hex\"");
        return true;
      }
      const std::uint64_t most = largestPlayerEntry(fields.entrySize);
      if (!inRange(text, value, {"a ", fields.field, " entry"}, 0, most)) return true;
      // count already includes this value, so the first player has index 0.
      putPlayerValue(fields, level.count - 1, static_cast<std::uint16_t>(*value));
      return true;
    }
    case Context::kTileRow:
      if (levels_.back().count > kMostTilesInRow) {
        // One fault for the row, at tile 65536. That tile and those after it are neither added to
        // bulk nor written.
        if (levels_.back().count == kMostTilesInRow + 1) {
          fault("a row of more than " + std::to_string(kMostTilesInRow) +
                " tiles: no map row holds more");
        }
        return true;
      }
      if (!inRange(text, value, {"a tile value", {}, {}}, 0, 0xFFFF)) return true;
      // Counted whether or not bytes are being written: the first reading plans the payload from
      // it, and the second checks itself against that plan.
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
      // The length goes into the header alone. It does not change how many payload bytes are
      // planned or written.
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
        // The full size is set by whichever of the two comes first; planEntry reports one given
        // without the other.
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
  // These limits and words suit the one-byte fields; the cases below change them where a field
  // differs.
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
      // A document counts players from 1 and the record from 0: 1 to 256 here becomes 0 to 255 in
      // endUnit, which fits the owner byte.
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
  // A refused number leaves its slot empty while unitSeen_ stays set, so endUnit drops the unit
  // without a second fault.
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
    // "amount" has no byte of its own in the record, and with it given, amountValue fills in
    // "value" below.
    if (key == UnitKey::kAmount || (key == UnitKey::kValue && byAmount)) continue;
    if (unit_.values[n]) continue;
    whole = false;
    // A value given but out of range has its fault already.
    if (!unitSeen_[n]) fault(std::string("no ").append(quoted(document::kUnitKeys[n])));
  }
  // amountValue stands first so that it runs, and reports its fault, even when another field is
  // missing.
  if (byAmount) whole = amountValue() && whole;
  // Cleared before the early return below, as StartObject does not clear it for the next unit.
  unitSeen_ = {};
  // A faulty unit counts too, so bulk follows the number of units in the document.
  entry_.bulk += kUnitRecordSize;
  if (!whole) return;
  // Needs `whole`: an empty slot must not be dereferenced.
  const auto value = [&](UnitKey key) { return *unit_.values[index(key)]; };
  const UnitRecordFields record{
      .x = static_cast<std::uint16_t>(value(UnitKey::kX)),
      .y = static_cast<std::uint16_t>(value(UnitKey::kY)),
      .type = static_cast<std::uint8_t>(value(UnitKey::kType)),
      .owner = static_cast<std::uint8_t>(value(UnitKey::kPlayer) - 1),
      .value = static_cast<std::uint8_t>(value(UnitKey::kValue)),
      .extra = static_cast<std::uint8_t>(value(UnitKey::kExtra)),
  };
  // The first unit off the map, for the problem of units outside it.
  if (mapSize_ && (record.x >= mapSize_->columns || record.y >= mapSize_->rows) &&
      entry_.plan.firstOutside == EntryPlan::kNoRow) {
    // The unit is on top, so its array, which holds the count, is one level below. The cap at
    // kNoRow - 1 keeps a huge index from reading as "none found".
    entry_.plan.firstOutside = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(levels_[levels_.size() - 2].count - 1, EntryPlan::kNoRow - 1));
  }
  if (!writing()) return;
  for (const std::uint8_t byte : unitRecordBytes(record)) put(byte);
}

// A unit's "amount" as its value byte, in unit_; false, with a fault, when
// its type holds no amount or no value gives the amount.
bool DocumentHandler::amountValue() {
  const std::optional<std::uint64_t>& amount =
      unit_.values[static_cast<std::size_t>(UnitKey::kAmount)];
  const std::optional<std::uint64_t>& type = unit_.values[static_cast<std::size_t>(UnitKey::kType)];
  // Either lack has its fault by now, from the reading of the value or from the loop in endUnit,
  // which ran before this call.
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
  // Stored as if "value" had been given, so endUnit builds the record in one way for both forms.
  unit_.values[static_cast<std::size_t>(UnitKey::kValue)] = *value;
  return true;
}

// Serves player entries, word fields and unit types. `most` is the largest code the target can
// hold, so the callers' narrowing loses nothing.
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
  // The same limit that number() applies, here on an index that starts at 0.
  if (index >= kPlayerCount) {
    fault("a section has " + std::to_string(kPlayerCount) +
          " players' entries: the bytes after them go in \"hex\"");
    return;
  }
  // Fields without a table of names take numbers alone.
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
  // The callers keep index below kPlayerCount. With entries of 2 bytes, index 3 fills bytes 6 and
  // 7, and fixedSize becomes 8.
  const std::size_t at = static_cast<std::size_t>(index) * fields.entrySize;
  putPlayerEntry(fields.entrySize, entry_.plan.fixed.data() + at, value);
  entry_.plan.fixedSize = std::max<std::uint8_t>(entry_.plan.fixedSize,
                                                 static_cast<std::uint8_t>(at + fields.entrySize));
}

// Checks and measures without writing, so a bad string is refused before any of it is put.
// Positions count from 0: "0G" is refused at character 1.
std::optional<std::uint64_t> DocumentHandler::hexBytes(std::string_view text) {
  for (std::size_t n = 0; n < text.size(); ++n) {
    if (hexDigit(text[n]) >= 0) continue;
    fault("character " + std::to_string(n) + " is not a hexadecimal digit");
    return std::nullopt;
  }
  // Applies to each string of an array by itself, so a byte cannot be split between two pieces.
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
      // Four digits up to U+FFFF and six above: U+20AC starts at shift 12 and gives "U+20AC",
      // while U+1F600 starts at shift 20 and gives "U+01F600".
      for (int shift = character.point > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
        name.push_back("0123456789ABCDEF"[character.point >> shift & 0xF]);
      }
      fault(name.append(" is not a character of code page 437"));
      return std::nullopt;
    }
    // The count goes on when nothing is being written, since the plan needs the size either way.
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
  // The limit is in characters, and a text has no more characters than bytes, so the slower count
  // is made just for strings whose byte length is over it.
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
    // For a piece, the field's key is in the entry level, under the level of the pieces.
    entryString({text, length}, *levels_[levels_.size() - 2].entryKey, true);
  } else if (!levels_.empty() && levels_.back().context == Context::kPlayers) {
    playerName({text, length});
  } else if (!levels_.empty() && levels_.back().context == Context::kUnit &&
             levels_.back().unitKey == UnitKey::kType) {
    if (const auto code = namedCode(NamedField::kUnitType, {text, length}, 0xFF)) {
      unit_.values[static_cast<std::size_t>(UnitKey::kType)] = *code;
    }
  } else if (!levels_.empty() && levels_.back().context == Context::kTop &&
             levels_.back().key == document::kSchemaKey) {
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
      // `at` moves by bytes and `count` by characters, so a two-byte "é" fills one place of the
      // tag. Counting runs on past the fourth character to catch tags that are too long.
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
      // From here on place() adds the tag to the faults of this entry.
      entry_.tag = tag;
      entry_.tagText = document::withinOneLine(text);
      return;
    }
    case Field::kGap:
    case Field::kHex: {
      const std::optional<std::uint64_t> bytes = hexBytes(text);
      if (!bytes) return;
      // "gap" shares this counter with "hex": in a gap entry it is the whole payload.
      entry_.hex += *bytes;
      if (!writing()) return;
      // "hex" goes after the fields: held back until the entry ends where
      // the map is held, and in the second reading read again once the
      // bulk field is written.
      if (key.field == Field::kHex && held_) {
        entry_.heldHex.append(text);
        // Two digits make a byte. put() checks buffer_ alone, so the digits waiting here have to
        // be added to reach the true size of the map.
        if (buffer_.size() + entry_.heldHex.size() / 2 > heldLimit_) dropHeldMap();
      } else if (key.field == Field::kHex && entry_.plan.hasBulk && !entry_.bulkDone) {
        // Nothing is written or kept now; endEntry goes back to hexAt once the bulk bytes are out.
        entry_.hexDeferred = true;
      } else {
        writeHex(text);
      }
      return;
    }
    case Field::kText:
      if (const std::optional<std::uint64_t> bytes = textBytes(text)) entry_.bulk += *bytes;
      // A text given in pieces is finished by EndArray instead.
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
  // Resets the plan as well, so this must come before the cursor fills it in.
  entry_ = {};
  const std::size_t index = entries_++;
  if (out_ == nullptr) {
    // The header depends on sizes not known yet, so the start is noted and placeHeldEntry inserts
    // the header there later.
    entryStart_ = buffer_.size();
    return;
  }
  // More entries than were planned, or a plan that cannot be read back, means that the two
  // readings differ.
  if (index >= plans_.size() || !cursor_->next(entry_.plan)) {
    mismatch_ = true;
    return;
  }
  // A gap entry has no header or fixed fields; its bytes are written as its string is read.
  if (entry_.plan.gap || !writing()) return;
  for (const std::uint8_t byte : entry_.plan.header) put(byte);
  for (std::size_t n = 0; n < entry_.plan.fixedSize; ++n) put(entry_.plan.fixed[n]);
}

void DocumentHandler::endEntry() {
  if (out_ == nullptr) {
    planEntry();
    // planEntry adds a plan on each of its paths, so back() is the plan of this entry.
    if (held_) placeHeldEntry(plans_.back());
    return;
  }
  EntryPlan& plan = entry_.plan;
  {
    // The second reading: the bytes held back, and a check that the
    // document is as it was.
    if (writing() && entry_.hexDeferred && entry_.hexAt) writeHexAgain(*entry_.hexAt);
    // With a word field of 2 bytes and "hex" of 2 more, the planned payload is 4; another sum now
    // means that the document has changed.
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
  // Without kParseStopWhenDoneFlag, the rest of the document after this one value would count as a
  // parse error.
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag |
                   rapidjson::kParseValidateEncodingFlag>(stream, pieces);
  // The first reading accepted this value, so an error now is treated as a changed document.
  if (result.IsError() || stream.failed()) mismatch_ = true;
}

// In the map held in memory: the header and fixed fields go before the
// entry's bytes, its "hex" after them.
void DocumentHandler::placeHeldEntry(const EntryPlan& plan) {
  if (plan.gap) return;
  const auto at = buffer_.begin() + static_cast<std::ptrdiff_t>(entryStart_);
  buffer_.insert(at, plan.header.begin(), plan.header.end());
  // The position is worked out afresh because the insert above may have moved the buffer and made
  // `at` invalid.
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
        // One fault is enough, however many other fields the entry holds.
        break;
      }
    }
    // A plan is added for a faulty entry too, which keeps plans and entries in step by index.
    plans_.add(plan);
    return;
  }
  if (!entry_.tag) {
    // A "tag" that was given but refused has its fault already.
    if (!has(Field::kTag)) fault("no \"tag\" (nor \"gap\")");
    plans_.add(plan);
    return;
  }
  // Null for a tag without known fields; such a section may then hold just "tag", "length" and
  // "hex".
  const SectionFields* fields = document::sectionFields(*entry_.tag);
  const std::string tagText(entry_.tag->begin(), entry_.tag->end());
  for (std::size_t n = 0; n < entry_.seen.size(); ++n) {
    const auto field = static_cast<Field>(n);
    if (!entry_.seen[n] || field == Field::kTag || field == Field::kLength ||
        field == Field::kHex) {
      continue;
    }
    // Several sections can share "text", so it is judged by the section's kind. Other fields must
    // have been resolved to this very section's SectionFields object.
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
  // The map size the tile maps after it are laid by, as the decoder takes it.
  if (*entry_.tag == kMapSizeTag && plan.fixedSize == kMapSizePayloadSize) {
    // Set at the end of its entry and in the first reading alone, so rows and units are compared
    // with it just there, and just in entries that come later.
    mapSize_ = mapSizeFrom(std::span(plan.fixed).first<kMapSizePayloadSize>());
  }
  plan.payload = plan.fixedSize + entry_.bulk + entry_.hex;
  if (plan.payload > kMaxPayload) {
    fault("a payload of " + std::to_string(plan.payload) + " bytes: a section holds at most " +
          std::to_string(kMaxPayload));
  }
  // A "length" in the document wins over the computed size: with a payload of 4 bytes and
  // "length": 10 the header says 10, while 4 bytes are written.
  plan.header = sectionHeaderBytes(
      *entry_.tag, entry_.length.value_or(static_cast<std::uint32_t>(plan.payload)));
  plans_.add(plan);
}

}  // namespace keldorscan::keldormap::build
