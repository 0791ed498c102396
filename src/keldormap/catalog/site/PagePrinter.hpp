#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

// The parts of a map's page that show its facts, each gathered on its own
// so that the page lays them out in its own order.
enum class PagePart : std::uint8_t {
  kHeader,    // the map as a whole: a table of facts
  kPlayers,   // a table, a player a row
  kUnits,     // a sortable table, a unit a row
  kTotals,    // a table of facts
  kSections,  // a table, a section a row
  kProblems,  // a list, a problem a sentence
};
inline constexpr std::size_t kPageParts = 6;

// How a cell of a part lines up its value.
enum class PageAlign : std::uint8_t {
  kPlain,   // as a word
  kText,    // a text from the file: its white space kept, wrapped anywhere
  kNumber,  // to the right
};

// How the page shows a fact of the description (MapDescription.hpp).
struct PageLabel {
  std::string_view key;
  std::string_view label;
  PageAlign align = PageAlign::kText;
  bool grouped = true;     // a number with its thousands grouped: "4,538"
  std::string_view after;  // what follows the value: " bytes"
  bool rowHeader = false;  // the cell heads its row
  // What shows where the fact has no value, when that is not that the file
  // lacks it.
  std::string_view missing;
};

// A part's facts as HTML: its table's heading cells (none for a table of
// facts or the list of problems) and its rows, or its list's items.
struct PagePartHtml {
  std::string head;
  std::string body;
  std::size_t entries = 0;  // the entries of a list that it shows
};

// The page backend of the map's description: each fact of a part shown in
// the part's cell for it, with the label of the part's table of labels (the
// key itself for a fact it does not know, after those it knows), a number
// grouped ("4,538"), a code by its name ("code 7" without one), a missing
// value as "not in the file", every text from the file escaped
// (HtmlEscape.hpp). The facts of a group the page does not know show in
// the part around it: at the top, among the header's. Keys are kept as
// given: the description's own constants.
class PagePrinter {
 public:
  PagePrinter();
  // (It points into itself.)
  PagePrinter(const PagePrinter&) = delete;
  PagePrinter& operator=(const PagePrinter&) = delete;

  void number(std::string_view key, std::uint64_t value) {
    if (rows_ != nullptr) {
      // Written with its row (endRow), where most of a page's numbers go.
      Cell& cell = rowCell(key, PageAlign::kNumber, kMostNumber);
      cell.held = Held::kNumber;
      cell.number = value;
      return;
    }
    describedNumber(key, value);
  }
  template <typename Number>
  void optionalNumber(std::string_view key, const std::optional<Number>& value) {
    if (value) {
      number(key, *value);
    } else {
      none(key, PageAlign::kNumber);
    }
  }
  void text(std::string_view key, const std::optional<std::string>& text);
  void text(std::string_view key, std::string_view text);
  void flag(std::string_view key, bool value);
  void code(std::string_view key, const std::optional<CodeFact>& code);
  void unitType(std::string_view key, std::uint8_t type);
  void tag(std::string_view key, const Tag& tag);
  void optionalTag(std::string_view key, const std::optional<Tag>& tag);
  void size(std::string_view key, const std::optional<MapDimensions>& size);
  void numbers(std::string_view key, std::span<const unsigned> values);
  void startObject(std::string_view key) { enter(key); }
  void endObject() { leave(); }
  void startList(std::string_view key) { enter(key); }
  void endList() { leave(); }
  void startItem();
  void endItem();
  void listed() {}

  // The most bytes a number takes.
  static constexpr std::size_t kMostNumber = kMostNumberBytes;

  // A part as described so far; a table's heading cells come once its rows
  // are all given.
  const PagePartHtml& part(PagePart which);
  // The first problem's sentence, without its list item; empty when none.
  const std::string& firstProblem() const { return firstProblem_; }

 private:
  // Where a cell's value is.
  enum class Held : std::uint8_t {
    kHtml,    // in `html`
    kNumber,  // in `number`, as yet unwritten: a number of a table's row
    kShown,   // in `shown`, HTML made once for every page: a unit's type
  };
  // A cell of the entry being described.
  struct Cell {
    std::string html;
    std::uint64_t number = 0;
    std::string_view shown;
    Held held = Held::kHtml;
    std::uint64_t givenIn = 0;  // the entry that gave it (Part::entry)
    bool absent = false;        // the file has no value for it
  };
  // The column the n-th fact of an entry went to, by its key's constant.
  struct KeyColumn {
    const char* key;
    std::size_t size;
    std::size_t column;
  };
  static constexpr std::size_t kRememberedFacts = 64;
  struct Part {
    std::vector<PageLabel> columns;  // the part's labels, then the keys it has none for
    std::vector<Cell> cells;         // one a column
    std::vector<KeyColumn> order;    // of the entry before, up to kRememberedFacts
    std::size_t nextFact = 0;        // of the entry being described
    std::uint64_t entry = 1;         // the entry being described, counted from 1
    PagePartHtml html;
    std::size_t bodyUsed = 0;  // of a table's body: room is kept after its rows
    // The most the values of the row being described take, but for those in
    // `html`, which it has when `rowHtml`.
    std::size_t rowRoom = 0;
    bool rowHtml = false;
    std::size_t rowMarkup = 0;  // the most a row's markup takes, with each label's `after`
  };
  // A group open: the part its facts go to, whether its items are the
  // part's entries, and whether those are a table's rows.
  struct Group {
    PagePart part;
    bool items;
    bool rows;
  };
  // The cell of `key` in the part being described, marked given, and its
  // label; a key without a label gets a column of its own, its value lined
  // up by `align`.
  struct GivenCell {
    Cell& cell;
    const PageLabel& label;
  };

  Part& current() { return parts_[static_cast<std::size_t>(open_.back().part)]; }
  static bool isGiven(const Part& part, const Cell& cell) { return cell.givenIn == part.entry; }
  std::size_t findColumn(Part& part, std::string_view key, PageAlign align);
  // The column of `key` in `part`, made where the part has none.
  std::size_t columnOf(Part& part, std::string_view key, PageAlign align) {
    // Every entry of a list gives its facts in the same order, each key the
    // same constant: the column of the entry's n-th fact is most likely the
    // one of the entry before.
    if (part.nextFact < part.order.size() && part.order[part.nextFact].key == key.data() &&
        part.order[part.nextFact].size == key.size()) {
      return part.order[part.nextFact++].column;
    }
    return findColumn(part, key, align);
  }
  // The cell of `key` in the row being described, marked given, its value
  // taking at most `room` bytes.
  Cell& rowCell(std::string_view key, PageAlign align, std::size_t room) {
    Part& part = *rows_;
    part.rowRoom += room;
    Cell& cell = part.cells[columnOf(part, key, align)];
    cell.givenIn = part.entry;
    cell.absent = false;
    return cell;
  }
  void describedNumber(std::string_view key, std::uint64_t value);
  GivenCell given(std::string_view key, PageAlign align);
  std::string& value(std::string_view key, PageAlign align) { return given(key, align).cell.html; }
  void none(std::string_view key, PageAlign align);
  void enter(std::string_view key);
  void leave();
  void endRow(PagePart which);
  void endProblem();

  std::array<Part, kPageParts> parts_;
  std::vector<Group> open_;  // the groups open, the header's at the bottom
  Part* rows_ = nullptr;     // the part of the group open, where its items are rows
  std::string firstProblem_;
};

}  // namespace keldorscan::keldormap
