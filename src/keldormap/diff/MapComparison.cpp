#include "keldormap/diff/MapComparison.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <type_traits>
#include <utility>

#include "format/MapBytes.hpp"

namespace keldorscan::keldormap {

bool sameFact(const FactValue& a, const FactValue& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& value) {
        using Value = std::decay_t<decltype(value)>;
        const Value& other = std::get<Value>(b);
        if constexpr (std::is_same_v<Value, CodeFact>) {
          return value.code == other.code;
        } else if constexpr (std::is_same_v<Value, MapDimensions>) {
          return value.rows == other.rows && value.columns == other.columns;
        } else {
          return value == other;
        }
      },
      a);
}

namespace {

// The header's facts that are of the file rather than of the map: its
// time, and its bytes, of which any that differs where no other fact does
// is told as OtherBytes.
constexpr std::array<std::string_view, 3> kUncomparedFacts{"bytes", "modified", "sha256"};

// A backend of the description (MapDescription.hpp) that keeps each fact's
// key and value, for the header and the players.
class FactRecorder {
 public:
  struct Fact {
    std::string_view key;
    FactValue value;
  };

  template <typename Number>
  void number(std::string_view key, Number value) {
    add(key, static_cast<std::uint64_t>(value));
  }
  template <typename Number>
  void optionalNumber(std::string_view key, const std::optional<Number>& value) {
    add(key, value ? std::optional<std::uint64_t>(*value) : std::nullopt);
  }
  void text(std::string_view key, const std::optional<std::string>& value) { add(key, value); }
  void text(std::string_view key, std::string_view value) { add(key, std::string(value)); }
  void flag(std::string_view key, bool value) { add(key, value); }
  void code(std::string_view key, const std::optional<CodeFact>& value) { add(key, value); }
  void size(std::string_view key, const std::optional<MapDimensions>& value) { add(key, value); }

  std::vector<Fact> facts;

 private:
  void add(std::string_view key, FactValue value) { facts.push_back({key, std::move(value)}); }
  // A value the file may lack: none where it does.
  template <typename Value>
  void add(std::string_view key, const std::optional<Value>& value) {
    add(key, value ? FactValue(*value) : FactValue(std::monostate{}));
  }
};

// Adds a change for each fact of the same key whose values differ. Both
// lists come from the same description, so their keys stand in one order.
void addChanges(unsigned player, const std::vector<FactRecorder::Fact>& before,
                const std::vector<FactRecorder::Fact>& after, std::vector<FactChange>& changes) {
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const std::string_view key = before[i].key;
    if (std::find(kUncomparedFacts.begin(), kUncomparedFacts.end(), key) !=
            kUncomparedFacts.end() ||
        (player != 0 && key == "player")) {
      continue;
    }
    if (!sameFact(before[i].value, after[i].value)) {
      // Made member by member: a braced temporary whose value's copy ran
      // out of memory had that value destroyed too, never made (a SIGSEGV
      // in the g++ 12 build; clang 14 does the same with a small case).
      FactChange change;
      change.player = player;
      change.field = key;
      change.before = before[i].value;
      change.after = after[i].value;
      changes.push_back(std::move(change));
    }
  }
}

void compareFacts(const MapFacts& before, const MapFacts& after, MapDifferences& out) {
  FactRecorder old;
  FactRecorder now;
  describeHeader(old, before);
  describeHeader(now, after);
  addChanges(0, old.facts, now.facts, out.facts);
  for (std::size_t index = 0; index < kPlayerCount; ++index) {
    FactRecorder oldPlayer;
    FactRecorder newPlayer;
    describePlayer(oldPlayer, index, before.players[index]);
    describePlayer(newPlayer, index, after.players[index]);
    addChanges(playerNumber(static_cast<std::uint8_t>(index)), oldPlayer.facts, newPlayer.facts,
               out.facts);
  }
}

// The keys units are matched by, one for each step, as one number each:
// every field; the player, type and position; the player and type.
std::uint64_t wholeKey(const UnitRecordFields& unit) {
  return std::uint64_t{unit.owner} << 56 | std::uint64_t{unit.type} << 48 |
         std::uint64_t{unit.y} << 32 | std::uint64_t{unit.x} << 16 |
         std::uint64_t{unit.value} << 8 | unit.extra;
}
std::uint64_t placeKey(const UnitRecordFields& unit) {
  return std::uint64_t{unit.owner} << 40 | std::uint64_t{unit.type} << 32 |
         std::uint64_t{unit.y} << 16 | unit.x;
}
std::uint64_t kindKey(const UnitRecordFields& unit) {
  return std::uint64_t{unit.owner} << 8 | unit.type;
}

bool sameUnit(const UnitRecordFields& a, const UnitRecordFields& b) {
  return wholeKey(a) == wholeKey(b);
}

// Matches the units of `open` (indices, in file order) in each map whose
// keys are equal, the n-th of a key in one with the n-th in the other;
// the matched pairs go to `matched` in the old map's order, and `open`
// keeps those left, in file order.
template <typename Key>
void matchUnits(const std::vector<UnitRecordFields>& before, std::vector<std::size_t>& openBefore,
                const std::vector<UnitRecordFields>& after, std::vector<std::size_t>& openAfter,
                Key key, std::vector<std::pair<std::size_t, std::size_t>>* matched) {
  using Keyed = std::pair<std::uint64_t, std::size_t>;
  const auto keyed = [&](const std::vector<UnitRecordFields>& units,
                         const std::vector<std::size_t>& open) {
    std::vector<Keyed> list;
    list.reserve(open.size());
    for (const std::size_t index : open) list.emplace_back(key(units[index]), index);
    std::sort(list.begin(), list.end());
    return list;
  };
  const std::vector<Keyed> old = keyed(before, openBefore);
  const std::vector<Keyed> now = keyed(after, openAfter);
  openBefore.clear();
  openAfter.clear();
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old.size() || j < now.size()) {
    if (j == now.size() || (i < old.size() && old[i].first < now[j].first)) {
      openBefore.push_back(old[i++].second);
    } else if (i == old.size() || now[j].first < old[i].first) {
      openAfter.push_back(now[j++].second);
    } else {
      if (matched != nullptr) matched->emplace_back(old[i].second, now[j].second);
      ++i;
      ++j;
    }
  }
  std::sort(openBefore.begin(), openBefore.end());
  std::sort(openAfter.begin(), openAfter.end());
  if (matched != nullptr) std::sort(matched->begin(), matched->end());
}

void compareUnits(const std::vector<UnitRecordFields>& before,
                  const std::vector<UnitRecordFields>& after, MapDifferences& out) {
  // The units the same at the same place in both lists, at their start
  // and at their end, are matched at once: an edit leaves most of them so.
  std::size_t start = 0;
  while (start < before.size() && start < after.size() && sameUnit(before[start], after[start])) {
    ++start;
  }
  std::size_t end = 0;
  while (end < before.size() - start && end < after.size() - start &&
         sameUnit(before[before.size() - 1 - end], after[after.size() - 1 - end])) {
    ++end;
  }
  std::vector<std::size_t> openBefore;
  std::vector<std::size_t> openAfter;
  for (std::size_t i = start; i < before.size() - end; ++i) openBefore.push_back(i);
  for (std::size_t i = start; i < after.size() - end; ++i) openAfter.push_back(i);

  matchUnits(before, openBefore, after, openAfter, wholeKey, nullptr);
  std::vector<std::pair<std::size_t, std::size_t>> changed;
  matchUnits(before, openBefore, after, openAfter, placeKey, &changed);
  std::vector<std::pair<std::size_t, std::size_t>> moved;
  matchUnits(before, openBefore, after, openAfter, kindKey, &moved);

  for (const auto& [old, now] : moved) {
    out.units.push_back({EntryChange::kMoved, before[old], after[now]});
  }
  for (const auto& [old, now] : changed) {
    out.units.push_back({EntryChange::kChanged, before[old], after[now]});
  }
  for (const std::size_t old : openBefore) {
    out.units.push_back({EntryChange::kRemoved, before[old], {}});
  }
  for (const std::size_t now : openAfter) {
    out.units.push_back({EntryChange::kAdded, {}, after[now]});
  }
}

// The tiles of one map's last tile map, by place.
class TileGrid {
 public:
  explicit TileGrid(const MapContents& map) : size_(map.tileSize), tiles_(map.tiles) {}

  std::size_t held() const { return tiles_.size(); }
  std::uint16_t tileAt(std::size_t index) const { return tiles_[index]; }
  std::uint32_t rowOf(std::size_t index) const {
    return static_cast<std::uint32_t>(index / size_.columns);
  }
  std::uint32_t columnOf(std::size_t index) const {
    return static_cast<std::uint32_t>(index % size_.columns);
  }
  // The tile at (row, column), when the map holds one there.
  std::optional<std::uint16_t> at(std::uint32_t row, std::uint32_t column) const {
    if (column >= size_.columns) return std::nullopt;
    const std::uint64_t index = std::uint64_t{row} * size_.columns + column;
    if (index >= tiles_.size()) return std::nullopt;
    return tiles_[static_cast<std::size_t>(index)];
  }

 private:
  MapDimensions size_;
  const std::vector<std::uint16_t>& tiles_;
};

void compareTiles(const MapContents& before, const MapContents& after, MapDifferences& out) {
  const TileGrid old(before);
  const TileGrid now(after);
  TileDifference difference;
  const auto count = [&](std::uint32_t row, std::uint32_t column) {
    if (difference.changed++ == 0) {
      difference.firstRow = difference.lastRow = row;
      difference.firstColumn = difference.lastColumn = column;
      return;
    }
    difference.firstRow = std::min(difference.firstRow, row);
    difference.lastRow = std::max(difference.lastRow, row);
    difference.firstColumn = std::min(difference.firstColumn, column);
    difference.lastColumn = std::max(difference.lastColumn, column);
  };
  // Each place either map holds, once: those of the old map, then those
  // of the new one that the old does not hold.
  for (std::size_t i = 0; i < old.held(); ++i) {
    const std::uint32_t row = old.rowOf(i);
    const std::uint32_t column = old.columnOf(i);
    const std::optional<std::uint16_t> tile = now.at(row, column);
    if (!tile || *tile != old.tileAt(i)) count(row, column);
  }
  for (std::size_t i = 0; i < now.held(); ++i) {
    const std::uint32_t row = now.rowOf(i);
    const std::uint32_t column = now.columnOf(i);
    if (!old.at(row, column)) count(row, column);
  }
  if (difference.changed > 0) out.tiles = difference;
}

// Two files' bytes read side by side, a window of each at a time.
class BytePair {
 public:
  BytePair(const ComparedMap& before, const ComparedMap& after)
      : before_(before.file),
        after_(after.file),
        beforeName_(before.name),
        afterName_(after.name) {}

  // Whether the `count` bytes at `beforeOffset` of the old file are those
  // at `afterOffset` of the new one; fails where a file could not be read
  // again.
  Expected<bool> same(std::uint64_t beforeOffset, std::uint64_t afterOffset, std::uint64_t count) {
    while (count > 0) {
      const std::size_t step =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, MapBytes::kWindowSize));
      if (before_.fill(beforeOffset, step) < step) return unreadable(beforeName_);
      if (after_.fill(afterOffset, step) < step) return unreadable(afterName_);
      if (!std::equal(before_.held(beforeOffset), before_.held(beforeOffset) + step,
                      after_.held(afterOffset))) {
        return false;
      }
      beforeOffset += step;
      afterOffset += step;
      count -= step;
    }
    return true;
  }

 private:
  static tl::unexpected<Failure> unreadable(std::string_view name) {
    return failWith(std::string(name) + ": the file could not be read to its end");
  }

  MapBytes before_;
  MapBytes after_;
  std::string_view beforeName_;
  std::string_view afterName_;
};

Expected<bool> sameSection(BytePair& bytes, const SectionSpan& before, const SectionSpan& after) {
  if (before.length != after.length || before.heldLength != after.heldLength) return false;
  return bytes.same(before.offset + kSectionHeaderSize, after.offset + kSectionHeaderSize,
                    before.heldLength);
}

Expected<> compareSections(const MapContents& before, const MapContents& after, BytePair& bytes,
                           MapDifferences& out) {
  // The new map's sections of each tag, in file order, and how many of
  // them the old map's have been matched with.
  std::map<Tag, std::pair<std::vector<const SectionSpan*>, std::size_t>> byTag;
  for (const SectionSpan& section : after.unknowns) byTag[section.tag].first.push_back(&section);
  std::vector<SectionDifference> removed;
  for (const SectionSpan& section : before.unknowns) {
    auto& [sections, matched] = byTag[section.tag];
    if (matched == sections.size()) {
      removed.push_back({EntryChange::kRemoved, &section, nullptr});
      continue;
    }
    const SectionSpan& other = *sections[matched++];
    const Expected<bool> same = sameSection(bytes, section, other);
    if (!same) return tl::unexpected(same.error());
    if (!*same) out.sections.push_back({EntryChange::kChanged, &section, &other});
  }
  out.sections.insert(out.sections.end(), removed.begin(), removed.end());
  // Those of the new map left over, in its order: of each tag, those
  // after the ones matched.
  std::map<Tag, std::size_t> seen;
  for (const SectionSpan& section : after.unknowns) {
    if (seen[section.tag]++ >= byTag[section.tag].second) {
      out.sections.push_back({EntryChange::kAdded, nullptr, &section});
    }
  }
  return {};
}

// Gathers what diff compares, as the decoder meets it.
class ContentsSink final : public MapSink {
 public:
  explicit ContentsSink(MapContents& contents) : contents_(contents) {}

  void section(const SectionSpan& section) override {
    if (!section.known) contents_.unknowns.push_back(section);
    if (section.known && section.tag == kUnitTag) {
      contents_.units.reserve(contents_.units.size() + section.heldLength / kUnitRecordSize);
    }
  }
  void problem(const MapProblem& problem) override {
    if (!contents_.firstProblem) contents_.firstProblem = problem;
    if ((problem.code == ProblemCode::kFileUnreadable ||
         problem.code == ProblemCode::kFileChanged) &&
        !unreadable) {
      unreadable = problem.message;
    }
  }
  void tileMap(const TileMapStart& start) override {
    // The last tile map counts, as the last section of a kind does.
    contents_.tileSize = start.size;
    contents_.tiles.clear();
    contents_.tiles.reserve(static_cast<std::size_t>(start.heldTiles));
  }
  void tileRow(std::uint32_t /*row*/, std::span<const std::uint16_t> tiles) override {
    contents_.tiles.insert(contents_.tiles.end(), tiles.begin(), tiles.end());
  }
  void unit(const UnitRecordFields& record) override { contents_.units.push_back(record); }

  // Why the file could not be read whole, once the decoder has said.
  std::optional<std::string> unreadable;

 private:
  MapContents& contents_;
};

}  // namespace

Expected<MapContents> readMapContents(MapFile& file, std::string_view name, std::uint64_t size) {
  MapContents contents;
  ContentsSink sink(contents);
  MapDecoder decoder(file, size);
  contents.facts = decoder.decode(sink);
  if (decoder.fileChanged() && !sink.unreadable) sink.unreadable = std::string(kFileChanged);
  if (sink.unreadable) return failWith(std::string(name) + ": " + *sink.unreadable);
  return contents;
}

Expected<MapDifferences> compareMaps(const ComparedMap& before, const ComparedMap& after) {
  MapDifferences out;
  compareFacts(before.contents.facts, after.contents.facts, out);
  compareUnits(before.contents.units, after.contents.units, out);
  compareTiles(before.contents, after.contents, out);
  BytePair bytes(before, after);
  if (Expected<> compared = compareSections(before.contents, after.contents, bytes, out);
      !compared) {
    return tl::unexpected(compared.error());
  }
  const std::uint64_t beforeBytes = before.contents.facts.bytes;
  const std::uint64_t afterBytes = after.contents.facts.bytes;
  if (!out.none()) return out;
  if (beforeBytes == afterBytes) {
    const Expected<bool> same = bytes.same(0, 0, beforeBytes);
    if (!same) return tl::unexpected(same.error());
    if (*same) return out;
  }
  out.otherBytes = OtherBytes{beforeBytes, afterBytes};
  return out;
}

}  // namespace keldorscan::keldormap
