/*
 * Turns the differences of two maps into lines, either text for a person or one JSON object each.
 * One walk, writeAll, fixes the order for both formats and passes each difference to textLine or
 * jsonLine, which choose the form by its type at compile time. Text lines are built whole as
 * strings by the free functions and then copied into the stream's buffer, while JSON is printed
 * straight into it. Each line ends in endLine, which decides when the buffer is handed on, and a
 * last hand-on in write sends what remains.
 */
#include "keldormap/diff/DiffOutput.hpp"

#include <cstring>
#include <string>
#include <type_traits>

#include "format/DerivedValues.hpp"
#include "format/FieldNames.hpp"
#include "keldormap/cli/Command.hpp"
#include "keldormap/model/JsonPrinter.hpp"

namespace keldorscan::keldormap {

namespace {

// Both formats take their words from here, so a changed word changes the JSON too. The empty name
// after the switch is met only by a value outside the enumeration.
std::string_view changeName(EntryChange change) {
  switch (change) {
    case EntryChange::kMoved:
      return "moved";
    case EntryChange::kChanged:
      return "changed";
    case EntryChange::kRemoved:
      return "removed";
    case EntryChange::kAdded:
      return "added";
  }
  return "";
}

// --- The text for a person.

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// Only 1 takes the singular: 0 gives "0 bytes".
std::string byteCount(std::uint64_t bytes) {
  return number(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// A fact's value: a text quoted, with its control bytes shown as \xNN; a
// code by its name and code ("orc (1)"), or its code alone when it has no
// name; a map size as rows x columns.
std::string factText(const FactValue& value) {
  // The last branch takes whatever the others leave, which must have rows and columns, so a new
  // kind of value needs a branch here and in DifferenceLines::fact.
  return std::visit(
      [](const auto& fact) -> std::string {
        using Value = std::decay_t<decltype(fact)>;
        // The recorder of facts stores this where the file lacks the value.
        if constexpr (std::is_same_v<Value, std::monostate>) {
          return "none";
        } else if constexpr (std::is_same_v<Value, std::uint64_t>) {
          return number(fact);
        } else if constexpr (std::is_same_v<Value, std::string>) {
          // With control bytes escaped, a text that holds a line end still makes one line.
          return "\"" + printableText(fact) + "\"";
        } else if constexpr (std::is_same_v<Value, bool>) {
          return fact ? "true" : "false";
        } else if constexpr (std::is_same_v<Value, CodeFact>) {
          return fact.name ? std::string(*fact.name) + " (" + number(fact.code) + ")"
                           : number(fact.code);
        } else {
          return number(fact.rows) + " x " + number(fact.columns);
        }
      },
      value);
}

// "player 1 Footman (0)": a unit's player, and its type by name and code.
std::string unitText(const UnitRecordFields& unit) {
  // The name is looked up by type alone; a type without one gives "type N" in its place. The
  // player shown is playerNumber of the owner byte, not the byte itself.
  const std::optional<std::string_view> name = nameOfCode(NamedField::kUnitType, unit.type);
  return "player " + number(playerNumber(unit.owner)) + " " +
         (name ? std::string(*name) + " (" + number(unit.type) + ")" : "type " + number(unit.type));
}

// The x comes first, so x 12 and y 40 give "12,40"; the tile line, by contrast, names rows before
// columns.
std::string placeText(const UnitRecordFields& unit) {
  return number(unit.x) + "," + number(unit.y);
}

// A unit's value byte (as its amount for the types whose value is one)
// and extra byte, where they are not 0.
std::string valueText(const UnitRecordFields& unit) {
  // Each part brings its own leading comma, so the result can follow a place directly and is empty
  // when there is nothing to say. An amount is written whatever its number, while a plain value or
  // extra byte of 0 is left out.
  std::string text;
  if (const std::optional<std::uint64_t> amount = resourceAmount(unit)) {
    text += ", amount " + number(*amount);
  } else if (unit.value != 0) {
    text += ", value " + number(unit.value);
  }
  if (unit.extra != 0) text += ", extra " + number(unit.extra);
  return text;
}

// The value and extra bytes that differ between two units of one type.
std::string valueChanges(const UnitRecordFields& before, const UnitRecordFields& after) {
  std::string text;
  if (before.value != after.value) {
    // Only the old unit is tested before the new one's amount is used. That relies on both being
    // of one type, which the matching ensures, as the keys for changed and moved units both hold
    // the type.
    const std::optional<std::uint64_t> old = resourceAmount(before);
    text += old ? ", amount " + number(*old) + " -> " + number(*resourceAmount(after))
                : ", value " + number(before.value) + " -> " + number(after.value);
  }
  if (before.extra != after.extra) {
    text += ", extra " + number(before.extra) + " -> " + number(after.extra);
  }
  return text;
}

std::string unitLine(const UnitDifference& difference) {
  std::string head = "unit " + std::string(changeName(difference.change)) + ": ";
  // A removed unit has only a default record after it, and an added one only a default record
  // before it, so each case below must read the side that its change has.
  const UnitRecordFields& before = difference.before;
  const UnitRecordFields& after = difference.after;
  switch (difference.change) {
    case EntryChange::kMoved:
      // Units are paired as moved by player and type alone, so the value and extra bytes may
      // differ as well: "from 3,4 to 7,4, value 0 -> 2".
      return head + unitText(before) + " from " + placeText(before) + " to " + placeText(after) +
             valueChanges(before, after);
    case EntryChange::kChanged:
      // Changed units were matched by place too, so the old place is also the new one.
      return head + unitText(before) + " at " + placeText(before) + valueChanges(before, after);
    case EntryChange::kRemoved:
      return head + unitText(before) + " at " + placeText(before) + valueText(before);
    case EntryChange::kAdded:
      return head + unitText(after) + " at " + placeText(after) + valueText(after);
  }
  return head;
}

std::string sectionText(const SectionSpan& section) {
  // The tag is passed with its size, so no ending NUL is needed. The length given is the section's
  // length field, not the count of bytes the file holds of it.
  std::string text = "\"";
  text += printableText(std::string_view(section.tag.data(), section.tag.size()));
  text += "\", ";
  return text + byteCount(section.length);
}

std::string sectionLine(const SectionDifference& difference) {
  std::string head = "section " + std::string(changeName(difference.change)) + ": ";
  // The side a change lacks is a null pointer: after for a removed section, before for an added
  // one. Each case follows only pointers that are set.
  switch (difference.change) {
    case EntryChange::kMoved:  // (a section is never moved)
    case EntryChange::kChanged:
      // Both lengths are written even when equal: a section of 12 bytes with other contents reads
      // "12 bytes -> 12 bytes".
      return head + sectionText(*difference.before) + " -> " + byteCount(difference.after->length);
    case EntryChange::kRemoved:
      return head + sectionText(*difference.before);
    case EntryChange::kAdded:
      return head + sectionText(*difference.after);
  }
  return head;
}

std::string factLine(const FactChange& change) {
  // Player 0 stands for the header, whose facts are written without a prefix.
  const std::string who = change.player == 0 ? "" : "player " + number(change.player) + " ";
  return who + std::string(change.field) + ": " + factText(change.before) + " -> " +
         factText(change.after);
}

// Rows and columns count from 0 and both ends are included. Changes at row 2, column 5 and at row
// 4, column 1 give "2 changed, rows 2 to 4, columns 1 to 5"; tiles within that span may be the
// same.
std::string tileLine(const TileDifference& tiles) {
  return "tiles: " + number(tiles.changed) + " changed, rows " + number(tiles.firstRow) + " to " +
         number(tiles.lastRow) + ", columns " + number(tiles.firstColumn) + " to " +
         number(tiles.lastColumn);
}

// The counts are the sizes of the two files, which are equal when only the contents differ.
std::string otherBytesLine(const OtherBytes& bytes) {
  return "other bytes differ: " + byteCount(bytes.before) + " -> " + byteCount(bytes.after);
}

// The lines of the differences, as the text or as JSON Lines, into the
// stream's buffer; handed on a line or a block at a time.
class DifferenceLines {
 public:
  DifferenceLines(BlockStream& stream, bool lineByLine)
      : stream_(stream), lineByLine_(lineByLine) {}

  void write(const MapDifferences& differences, DiffFormat format) {
    if (format == DiffFormat::kText) {
      writeAll(differences, [this](const auto& difference) { textLine(difference); });
    } else {
      writeAll(differences, [this](const auto& difference) { jsonLine(difference); });
    }
    // Sends the lines endLine left in a block that was not yet full.
    stream_.handOn();
  }

 private:
  template <typename Line>
  static void writeAll(const MapDifferences& differences, const Line& line) {
    // This order is the order of the output in both formats. The tiles and the other bytes give
    // one line at most, and compareMaps sets the latter only when there is no other difference.
    for (const FactChange& change : differences.facts) line(change);
    for (const UnitDifference& unit : differences.units) line(unit);
    if (differences.tiles) line(*differences.tiles);
    for (const SectionDifference& section : differences.sections) line(section);
    if (differences.otherBytes) line(*differences.otherBytes);
  }

  void endLine() {
    // The line end goes in before any hand-on, so a line handed on by itself for a terminal is
    // complete.
    stream_.buffer.Put('\n');
    if (lineByLine_) {
      stream_.handOn();
    } else {
      stream_.handOnWhenFull();
    }
  }

  template <typename Difference>
  void textLine(const Difference& difference) {
    std::string text;
    if constexpr (std::is_same_v<Difference, FactChange>) {
      text = factLine(difference);
    } else if constexpr (std::is_same_v<Difference, UnitDifference>) {
      text = unitLine(difference);
    } else if constexpr (std::is_same_v<Difference, TileDifference>) {
      text = tileLine(difference);
    } else if constexpr (std::is_same_v<Difference, SectionDifference>) {
      text = sectionLine(difference);
    } else {
      text = otherBytesLine(difference);
    }
    // Push makes room for the whole line at the buffer's end, and the copy must fill exactly that
    // many bytes.
    std::memcpy(stream_.buffer.Push(text.size()), text.data(), text.size());
    endLine();
  }

  template <typename Difference>
  void jsonLine(const Difference& difference) {
    // One writer serves all the lines. Reset starts it on a new top-level value, so each line is
    // an object of its own.
    json_.Reset(stream_.buffer);
    JsonPrinter<LineWriter> out(json_, stream_);
    json_.StartObject();
    // Each branch writes "type" first, as DiffFormat promises, so a reader can tell from it which
    // keys follow.
    if constexpr (std::is_same_v<Difference, FactChange>) {
      out.text("type", std::string_view(difference.player == 0 ? "header" : "player"));
      if (difference.player != 0) out.number("player", difference.player);
      out.text("field", difference.field);
      fact(out, "old", difference.before);
      fact(out, "new", difference.after);
    } else if constexpr (std::is_same_v<Difference, UnitDifference>) {
      out.text("type", std::string_view("unit"));
      out.text("change", changeName(difference.change));
      // Both records are described in full, where the text line names only the bytes that changed.
      sides(out, difference, [&out](const UnitRecordFields& unit) { describeUnit(out, unit); });
    } else if constexpr (std::is_same_v<Difference, TileDifference>) {
      out.text("type", std::string_view("tiles"));
      out.number("changed", difference.changed);
      out.startObject("rows");
      out.number("first", difference.firstRow);
      out.number("last", difference.lastRow);
      out.endObject();
      out.startObject("columns");
      out.number("first", difference.firstColumn);
      out.number("last", difference.lastColumn);
      out.endObject();
    } else if constexpr (std::is_same_v<Difference, SectionDifference>) {
      out.text("type", std::string_view("section"));
      out.text("change", changeName(difference.change));
      // The sides are pointers here; describe is not called for a side the change lacks, so the
      // null one is never followed.
      sides(out, difference,
            [&out](const SectionSpan* section) { describeSection(out, *section); });
    } else {
      out.text("type", std::string_view("bytes"));
      out.number("old", difference.before);
      out.number("new", difference.after);
    }
    json_.EndObject();
    endLine();
  }

  // "old" and "new" of a unit or section, each described where it has one.
  template <typename Difference, typename Describe>
  static void sides(JsonPrinter<LineWriter>& out, const Difference& difference,
                    const Describe& describe) {
    // Moved and changed ones pass both tests and get both sides. Without this test an added unit's
    // default record would be written as if the old map held it, and an added section's null
    // pointer would be followed.
    if (difference.change != EntryChange::kAdded) {
      out.startObject("old");
      describe(difference.before);
      out.endObject();
    }
    if (difference.change != EntryChange::kRemoved) {
      out.startObject("new");
      describe(difference.after);
      out.endObject();
    }
  }

  // The JSON counterpart of factText, with the same kinds of value in the same order.
  static void fact(JsonPrinter<LineWriter>& out, std::string_view key, const FactValue& value) {
    std::visit(
        [&](const auto& fact) {
          using Value = std::decay_t<decltype(fact)>;
          if constexpr (std::is_same_v<Value, std::monostate>) {
            // The recorded value no longer tells which kind was lacking, so an empty optional
            // number stands for them all.
            out.optionalNumber(key, std::optional<std::uint64_t>{});
          } else if constexpr (std::is_same_v<Value, std::uint64_t>) {
            out.number(key, fact);
          } else if constexpr (std::is_same_v<Value, std::string>) {
            out.text(key, std::string_view(fact));
          } else if constexpr (std::is_same_v<Value, bool>) {
            out.flag(key, fact);
          } else if constexpr (std::is_same_v<Value, CodeFact>) {
            out.code(key, std::optional<CodeFact>(fact));
          } else {
            out.size(key, std::optional<MapDimensions>(fact));
          }
        },
        value);
  }

  // Must stay declared before json_: members are initialized in the order of declaration, and
  // json_ takes this stream's buffer.
  BlockStream& stream_;
  bool lineByLine_;
  LineWriter json_{stream_.buffer};
};

}  // namespace

Expected<> writeDifferences(const MapDifferences& differences, DiffFormat format, ByteSink& out,
                            bool lineByLine) {
  return BlockStream::writeTo(out, [&](BlockStream& stream) {
    // The writer of lines holds only a reference to the stream and lives for this one call;
    // success or failure comes from writeTo.
    DifferenceLines(stream, lineByLine).write(differences, format);
  });
}

}  // namespace keldorscan::keldormap
