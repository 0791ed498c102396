#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldormap/model/FieldChoice.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

// How a table's cells are set apart.
enum class TableFormat {
  kCsv,  // RFC 4180: commas, a cell holding a comma, quote or line end
         // quoted with its quotes doubled, CR LF line ends
  kTsv,  // tabs; a tab, line end or backslash in a cell written \t, \n, \r
         // or \\; LF line ends
};

// The table backend of the description: a row a map, a column a member
// (FieldChoice::columns), each value as text: a number in decimal, a flag
// true or false, a missing value and a member the map does not have an
// empty cell. A member of a list's entries, and a list of numbers, is the
// values of every entry joined by ';' (an entry without it an empty place
// between them).
class TablePrinter : public NameFollower {
 public:
  // `columns` outlives the printer.
  TablePrinter(std::span<const FieldName> columns, TableFormat format);

  // The header row: the columns' names.
  std::string header() const;
  // The row of what was given since the last, then empty again for the
  // next map.
  std::string row();
  // Everything given for this row forgotten.
  void clear();

  template <typename Number>
  void number(std::string_view key, Number value) {
    put(key, std::to_string(value));
  }
  template <typename Number>
  void optionalNumber(std::string_view key, const std::optional<Number>& value) {
    put(key, value ? std::to_string(*value) : std::string());
  }
  void text(std::string_view key, const std::optional<std::string>& text) {
    put(key, text ? valid(*text) : std::string());
  }
  void text(std::string_view key, std::string_view text) { put(key, valid(text)); }
  void flag(std::string_view key, bool value) { put(key, value ? "true" : "false"); }
  void code(std::string_view key, const std::optional<CodeFact>& code);
  void unitType(std::string_view key, std::uint8_t type);
  void tag(std::string_view key, const Tag& tag) {
    put(key, valid(std::string_view(tag.data(), tag.size())));
  }
  void optionalTag(std::string_view key, const std::optional<Tag>& tag) {
    put(key, tag ? valid(std::string_view(tag->data(), tag->size())) : std::string());
  }
  void size(std::string_view key, const std::optional<MapDimensions>& size);
  void numbers(std::string_view key, std::span<const unsigned> values);
  // The path in UTF-8, and its own bytes.
  void path(std::string_view path);

 private:
  struct Cell {
    std::string text;
    bool given = false;
  };

  static std::string valid(std::string_view text);
  // `value` into the column of `key` where it stands, after a ';' when the
  // row has a value there already.
  void put(std::string_view key, std::string_view value);
  // The column of `name`; none when it is not a column.
  std::optional<std::size_t> columnOf(std::string_view name) const;
  std::string cellText(std::string_view text) const;

  std::span<const FieldName> columns_;
  TableFormat format_;
  std::vector<Cell> cells_;
};

}  // namespace keldorscan::keldormap
