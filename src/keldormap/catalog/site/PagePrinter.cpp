#include "keldormap/catalog/site/PagePrinter.hpp"

#include <charconv>
#include <cstring>

#include "common/CodePage437.hpp"
#include "format/FieldNames.hpp"
#include "format/UnitTypeNames.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr PageLabel labelled(std::string_view key, std::string_view label,
                             PageAlign align = PageAlign::kText, bool grouped = true) {
  PageLabel made;
  made.key = key;
  made.label = label;
  made.align = align;
  made.grouped = grouped;
  return made;
}

// A number shown as it is, without groups: an offset, a field.
constexpr PageLabel ungrouped(std::string_view key, std::string_view label,
                              PageAlign align = PageAlign::kNumber) {
  return labelled(key, label, align, false);
}

constexpr PageLabel followedBy(PageLabel label, std::string_view after) {
  label.after = after;
  return label;
}

constexpr PageLabel missingAs(PageLabel label, std::string_view missing) {
  label.missing = missing;
  return label;
}

constexpr PageLabel headingItsRow(PageLabel label) {
  label.rowHeader = true;
  return label;
}

// The labels of each part, in the order the page shows them.
constexpr PageLabel kHeaderLabels[] = {
    labelled("type", "File type"),
    ungrouped("version", "Version", PageAlign::kText),
    labelled("description", "Description"),
    labelled("tileset", "Tileset"),
    labelled("size", "Size"),
    labelled("playersInPlay", "Players in play"),
    labelled("unitCount", "Units"),
    labelled("sectionCount", "Sections"),
    followedBy(labelled("bytes", "File size"), " bytes"),
    missingAs(labelled("modified", "Modified"), "not known"),
    // The digest of the bytes read, when they were all of the file.
    missingAs(labelled("sha256", "SHA-256"), "not known: the file could not be read whole"),
    labelled("complete", "Read whole"),
};

constexpr PageLabel kPlayerLabels[] = {
    headingItsRow(ungrouped("player", "Player", PageAlign::kPlain)),
    labelled("race", "Race", PageAlign::kPlain),
    labelled("controller", "Controller", PageAlign::kPlain),
    labelled("ai", "AI", PageAlign::kPlain),
    labelled("gold", "Gold", PageAlign::kNumber),
    labelled("lumber", "Lumber", PageAlign::kNumber),
    labelled("oil", "Oil", PageAlign::kNumber),
};

// The script filters the units by the first two columns.
constexpr PageLabel kUnitLabels[] = {
    ungrouped("player", "Player"),
    labelled("type", "Type", PageAlign::kPlain),
    ungrouped("x", "X"),
    ungrouped("y", "Y"),
    ungrouped("value", "Value"),
    ungrouped("extra", "Extra"),
    labelled("amount", "Amount", PageAlign::kNumber),
};

constexpr PageLabel kTotalLabels[] = {
    labelled("trees", "Trees", PageAlign::kNumber),
    labelled("gold", "Gold", PageAlign::kNumber),
    labelled("oil", "Oil", PageAlign::kNumber),
};

constexpr PageLabel kSectionLabels[] = {
    labelled("tag", "Tag"),
    ungrouped("offset", "Offset"),
    ungrouped("length", "Length"),
    labelled("known", "Known", PageAlign::kPlain),
};

// A problem is a sentence: "At byte 4063, in section “UNIT”: MESSAGE", its
// other facts after it as "(code section-cut-short)". The first three are
// the sentence's, in this order.
constexpr PageLabel kProblemLabels[] = {
    ungrouped("offset", "At byte", PageAlign::kPlain),
    labelled("section", "in section"),
    labelled("message", "message"),
    labelled("code", "code", PageAlign::kPlain),
};
constexpr std::size_t kProblemOffset = 0;
constexpr std::size_t kProblemSection = 1;
constexpr std::size_t kProblemMessage = 2;
constexpr std::size_t kProblemSentence = 3;

enum class Layout : std::uint8_t {
  kFacts,     // a row a fact: its label, its value
  kTable,     // a row an entry, a column a fact
  kSortable,  // the same, sorted by a click on a heading; no end tags
  kSentences,
};

struct PartLayout {
  PagePart part;
  std::string_view group;  // the description's key of the list or object
  Layout layout;
  std::span<const PageLabel> labels;
  bool allText;  // every value lined up as a text
};

constexpr PartLayout kLayouts[kPageParts] = {
    {PagePart::kHeader, "", Layout::kFacts, kHeaderLabels, true},
    {PagePart::kPlayers, "players", Layout::kTable, kPlayerLabels, false},
    {PagePart::kUnits, "units", Layout::kSortable, kUnitLabels, false},
    {PagePart::kTotals, "totals", Layout::kFacts, kTotalLabels, false},
    {PagePart::kSections, "sections", Layout::kTable, kSectionLabels, false},
    {PagePart::kProblems, "problems", Layout::kSentences, kProblemLabels, false},
};

const PartLayout& layoutOf(PagePart part) {
  return kLayouts[static_cast<std::size_t>(part)];
}

// What the page shows where the file has no value.
constexpr std::string_view kAbsentStart = "<span class=\"count\">";
constexpr std::string_view kAbsentEnd = "</span>";
// What a missing value says when its label says nothing else.
constexpr std::string_view kNotInTheFile = "not in the file";

// The class attribute of a cell that lines up its value by `align`.
constexpr std::string_view classOf(PageAlign align) {
  switch (align) {
    case PageAlign::kText:
      return " class=\"text\"";
    case PageAlign::kNumber:
      return " class=\"number\"";
    case PageAlign::kPlain:
      break;
  }
  return "";
}

// The markup of a table's cell, around its value: at most this long.
constexpr std::string_view kRowHeaderStart = "<th scope=\"row\"";
constexpr std::size_t kMostCellMarkup =
    kRowHeaderStart.size() + classOf(PageAlign::kNumber).size() + std::string_view(">").size() +
    std::string_view("</th>").size();

// A row of a table is a few dozen short pieces, for every unit: they are
// written in room made for the whole row first, through a pointer the
// caller keeps in a variable of its own (a pointer in memory would be read
// again after every byte written, which could be part of it).

void put(char*& at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  at += piece.size();
}

// Each unit type code as a page shows it, its name escaped ("type 250"
// without one): made once, then only read, as a page shows a type for
// every unit.
const std::array<std::string, 256>& unitTypeHtml() {
  static const std::array<std::string, 256> shown = [] {
    std::array<std::string, 256> made;
    for (std::size_t type = 0; type < made.size(); ++type) {
      const auto code = static_cast<std::uint8_t>(type);
      if (const std::optional<std::string_view> name = nameOfCode(NamedField::kUnitType, code)) {
        appendHtmlText(made[type], *name);
      } else {
        made[type] = "type ";
        appendPlainNumber(made[type], code);
      }
    }
    return made;
  }();
  return shown;
}

}  // namespace

PagePrinter::PagePrinter() {
  for (std::size_t index = 0; index < kPageParts; ++index) {
    Part& part = parts_[index];
    part.columns.assign(kLayouts[index].labels.begin(), kLayouts[index].labels.end());
    part.cells.resize(part.columns.size());
    part.rowMarkup = std::string_view("<tr></tr>\n").size();
    for (const PageLabel& label : part.columns) {
      part.rowMarkup += kMostCellMarkup + label.after.size();
    }
  }
  open_.push_back({PagePart::kHeader, false, false});
}

std::size_t PagePrinter::findColumn(Part& part, std::string_view key, PageAlign align) {
  std::size_t index = 0;
  while (index < part.columns.size() && part.columns[index].key != key) ++index;
  if (index == part.columns.size()) {
    // A fact without a label: shown by its key, after the others.
    const bool allText = layoutOf(open_.back().part).allText;
    part.columns.push_back(labelled(key, key, allText ? PageAlign::kText : align));
    part.cells.emplace_back();
    part.rowMarkup += kMostCellMarkup;
  }
  const KeyColumn seen{key.data(), key.size(), index};
  if (part.nextFact < part.order.size()) {
    part.order[part.nextFact] = seen;
  } else if (part.order.size() < kRememberedFacts) {
    part.order.push_back(seen);
  }
  ++part.nextFact;
  return index;
}

PagePrinter::GivenCell PagePrinter::given(std::string_view key, PageAlign align) {
  const PartLayout& layout = layoutOf(open_.back().part);
  Part& part = current();
  const std::size_t index = columnOf(part, key, align);
  Cell& cell = part.cells[index];
  if (isGiven(part, cell) && layout.layout == Layout::kFacts) {
    // A fact given again, from a group the page does not know: beside the first.
    cell.html += ", ";
  } else {
    cell.html.clear();
  }
  cell.givenIn = part.entry;
  cell.absent = false;
  cell.held = Held::kHtml;
  part.rowHtml = true;
  return {cell, part.columns[index]};
}

void PagePrinter::none(std::string_view key, PageAlign align) {
  const GivenCell given = this->given(key, align);
  const std::string_view missing =
      given.label.missing.empty() ? kNotInTheFile : given.label.missing;
  given.cell.html.append(kAbsentStart).append(missing).append(kAbsentEnd);
  given.cell.absent = true;
}

void PagePrinter::describedNumber(std::string_view key, std::uint64_t value) {
  const GivenCell given = this->given(key, PageAlign::kNumber);
  std::string& html = given.cell.html;
  const PageLabel& label = given.label;
  if (label.grouped) {
    appendGroupedNumber(html, value);
  } else {
    appendPlainNumber(html, value);
  }
  if (!label.after.empty()) html += label.after;
}

void PagePrinter::text(std::string_view key, const std::optional<std::string>& text) {
  if (!text) {
    none(key, PageAlign::kText);
    return;
  }
  this->text(key, std::string_view(*text));
}

void PagePrinter::text(std::string_view key, std::string_view text) {
  appendHtmlText(value(key, PageAlign::kText), text);
}

void PagePrinter::flag(std::string_view key, bool value) {
  this->value(key, PageAlign::kPlain) += value ? "yes" : "no";
}

void PagePrinter::code(std::string_view key, const std::optional<CodeFact>& code) {
  if (!code) {
    none(key, PageAlign::kPlain);
    return;
  }
  std::string& html = value(key, PageAlign::kPlain);
  if (code->name) {
    appendHtmlText(html, *code->name);
  } else {
    html += "code ";
    appendPlainNumber(html, code->code);
  }
}

void PagePrinter::unitType(std::string_view key, std::uint8_t type) {
  const std::string& shown = unitTypeHtml()[type];
  if (rows_ != nullptr) {
    Cell& cell = rowCell(key, PageAlign::kPlain, shown.size());
    cell.held = Held::kShown;
    cell.shown = shown;
    return;
  }
  value(key, PageAlign::kPlain) += shown;
}

void PagePrinter::tag(std::string_view key, const Tag& tag) {
  // A tag as the file holds it, its bytes read as code page 437.
  appendHtmlText(
      value(key, PageAlign::kText),
      codePage437ToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size())));
}

void PagePrinter::optionalTag(std::string_view key, const std::optional<Tag>& tag) {
  if (tag) {
    this->tag(key, *tag);
  } else {
    none(key, PageAlign::kText);
  }
}

void PagePrinter::size(std::string_view key, const std::optional<MapDimensions>& size) {
  if (!size) {
    none(key, PageAlign::kPlain);
    return;
  }
  std::string& html = value(key, PageAlign::kPlain);
  appendPlainNumber(html, size->rows);
  html += " rows × ";
  appendPlainNumber(html, size->columns);
  html += " columns";
}

void PagePrinter::numbers(std::string_view key, std::span<const unsigned> values) {
  std::string& html = value(key, PageAlign::kPlain);
  if (values.empty()) html += "none";
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index > 0) html += ", ";
    appendPlainNumber(html, values[index]);
  }
}

void PagePrinter::enter(std::string_view key) {
  if (open_.size() == 1) {
    for (const PartLayout& layout : kLayouts) {
      if (layout.group == key) {
        const bool items = layout.layout != Layout::kFacts;
        open_.push_back({layout.part, items, items && layout.layout != Layout::kSentences});
        rows_ = open_.back().rows ? &current() : nullptr;
        return;
      }
    }
  }
  // A group the page does not know: its facts show in the part around it.
  open_.push_back({open_.back().part, false, false});
  rows_ = nullptr;
}

void PagePrinter::leave() {
  if (open_.size() > 1) open_.pop_back();
  rows_ = open_.back().rows ? &current() : nullptr;
}

void PagePrinter::startItem() {
  if (!open_.back().items) return;
  // The cells of the entry before are given no more.
  Part& part = current();
  ++part.entry;
  part.nextFact = 0;
  part.rowRoom = 0;
  part.rowHtml = false;
}

void PagePrinter::endItem() {
  if (!open_.back().items) return;
  const PagePart part = open_.back().part;
  if (layoutOf(part).layout == Layout::kSentences) {
    endProblem();
  } else {
    endRow(part);
  }
  ++parts_[static_cast<std::size_t>(part)].html.entries;
}

void PagePrinter::endRow(PagePart which) {
  Part& part = parts_[static_cast<std::size_t>(which)];
  // A sortable table leaves out its end tags, as HTML allows: a page of
  // many units stays small. A table leaves out its cells' end tags, and the
  // class of a number, which the stylesheet lines up by its column.
  const Layout layout = layoutOf(which).layout;
  const bool compact = layout == Layout::kSortable;
  const bool endless = compact || layout == Layout::kTable;
  std::size_t most = part.rowMarkup + part.rowRoom;
  if (part.rowHtml) {
    for (const Cell& cell : part.cells) {
      if (isGiven(part, cell) && cell.held == Held::kHtml) most += cell.html.size();
    }
  }
  // The part's body holds `bodyUsed` bytes, then room made a lot at a time.
  std::string& body = part.html.body;
  if (body.size() - part.bodyUsed < most)
    body.resize(std::max(2 * body.size(), part.bodyUsed + most));
  char* at = body.data() + part.bodyUsed;
  const std::uint64_t entry = part.entry;
  const auto value = [&at, entry](const Cell& cell, const PageLabel& label) {
    if (cell.givenIn != entry) return;
    switch (cell.held) {
      case Held::kHtml:
        put(at, cell.html);
        break;
      case Held::kNumber:
        putNumber(at, cell.number, label.grouped);
        if (!label.after.empty()) put(at, label.after);
        break;
      case Held::kShown:
        put(at, cell.shown);
        break;
    }
  };
  const std::size_t columns = part.columns.size();
  const PageLabel* const labels = part.columns.data();
  const Cell* const cells = part.cells.data();
  put(at, "<tr>");
  for (std::size_t index = 0; index < columns; ++index) {
    const PageLabel& label = labels[index];
    const Cell& cell = cells[index];
    if (compact) {
      put(at, "<td>");
      value(cell, label);
      continue;
    }
    put(at, label.rowHeader ? kRowHeaderStart : "<td");
    if (!endless || label.align == PageAlign::kText) put(at, classOf(label.align));
    put(at, ">");
    value(cell, label);
    if (!endless) put(at, label.rowHeader ? "</th>" : "</td>");
  }
  put(at, compact ? "\n" : "</tr>\n");
  part.bodyUsed = static_cast<std::size_t>(at - body.data());
}

void PagePrinter::endProblem() {
  Part& part = parts_[static_cast<std::size_t>(PagePart::kProblems)];
  const std::vector<Cell>& cells = part.cells;
  std::string sentence = "At byte ";
  sentence += cells[kProblemOffset].html;
  const Cell& section = cells[kProblemSection];
  if (isGiven(part, section) && !section.absent) {
    sentence += ", in section “";
    sentence += section.html;
    sentence += "”";
  }
  sentence += ": <span class=\"text\">";
  sentence += cells[kProblemMessage].html;
  sentence += "</span>";
  for (std::size_t index = kProblemSentence; index < cells.size(); ++index) {
    if (!isGiven(part, cells[index])) continue;
    sentence += " <span class=\"count\">(";
    appendHtmlText(sentence, part.columns[index].label);
    sentence += ' ';
    sentence += cells[index].html;
    sentence += ")</span>";
  }
  if (part.html.entries == 0) firstProblem_ = sentence;
  part.html.body += "<li>";
  part.html.body += sentence;
  part.html.body += "</li>\n";
}

const PagePartHtml& PagePrinter::part(PagePart which) {
  Part& part = parts_[static_cast<std::size_t>(which)];
  const Layout layout = layoutOf(which).layout;
  // A table's rows, without the room kept after them.
  if (layout == Layout::kTable || layout == Layout::kSortable) part.html.body.resize(part.bodyUsed);
  if (layout == Layout::kFacts) {
    std::string& body = part.html.body;
    body.clear();
    for (std::size_t index = 0; index < part.columns.size(); ++index) {
      if (!isGiven(part, part.cells[index])) continue;
      const PageLabel& label = part.columns[index];
      body += "<tr><th scope=\"row\">";
      appendHtmlText(body, label.label);
      body += "</th><td";
      body += classOf(label.align);
      body += '>';
      body += part.cells[index].html;
      body += "</td></tr>\n";
    }
  } else if (layout != Layout::kSentences) {
    std::string& head = part.html.head;
    head.clear();
    for (const PageLabel& column : part.columns) {
      const bool number = column.align == PageAlign::kNumber;
      head += "<th scope=\"col\"";
      if (number && layout != Layout::kTable) {
        head += layout == Layout::kSortable ? " class=\"number\" data-type=\"number\""
                                            : " class=\"number\"";
      }
      head += layout == Layout::kSortable ? "><button type=\"button\">" : ">";
      appendHtmlText(head, column.label);
      head += layout == Layout::kSortable ? "</button></th>" : "</th>";
    }
  }
  return part.html;
}

}  // namespace keldorscan::keldormap
