/*
 * Turns the calls a map's description makes into one line of CSV or TSV. Each value goes by its
 * dotted name to the column of that name, and a value whose name is not a column is dropped.
 * Values gather in cells_, which has one cell for each column in the same order, until row()
 * writes them out and empties them, so one printer serves map after map.
 */
#include "keldormap/model/TablePrinter.hpp"

#include <algorithm>

#include "format/UnitTypeNames.hpp"
#include "keldormap/model/JsonPrinter.hpp"

namespace keldorscan::keldormap {

TablePrinter::TablePrinter(std::span<const FieldName> columns, TableFormat format)
    : columns_(columns), format_(format), cells_(columns.size()) {}

std::string TablePrinter::header() const {
  std::string line;
  for (std::size_t index = 0; index < columns_.size(); ++index) {
    if (index > 0) line += format_ == TableFormat::kCsv ? ',' : '\t';
    line += cellText(columns_[index].name);
  }
  return line + (format_ == TableFormat::kCsv ? "\r\n" : "\n");
}

std::string TablePrinter::row() {
  std::string line;
  for (std::size_t index = 0; index < cells_.size(); ++index) {
    if (index > 0) line += format_ == TableFormat::kCsv ? ',' : '\t';
    line += cellText(cells_[index].text);
  }
  // Cells left filled would run into the next map, as put() would add its values after a ';'.
  clear();
  return line + (format_ == TableFormat::kCsv ? "\r\n" : "\n");
}

void TablePrinter::clear() {
  for (Cell& cell : cells_) cell = Cell{};
}

void TablePrinter::code(std::string_view key, const std::optional<CodeFact>& code) {
  dotted_.enter(key, false);
  // Both parts are put even where there is no code, so that an entry of a list keeps its place in
  // both columns: codes 3, none and 5 give 3;;5.
  put("code", code ? std::to_string(code->code) : std::string());
  put("name", code && code->name ? valid(*code->name) : std::string());
  dotted_.leave();
}

void TablePrinter::unitType(std::string_view key, std::uint8_t type) {
  code(key, CodeFact{type, knownUnitTypeName(type)});
}

void TablePrinter::size(std::string_view key, const std::optional<MapDimensions>& size) {
  dotted_.enter(key, false);
  put("rows", size ? std::to_string(size->rows) : std::string());
  put("columns", size ? std::to_string(size->columns) : std::string());
  dotted_.leave();
}

void TablePrinter::numbers(std::string_view key, std::span<const unsigned> values) {
  const std::optional<std::size_t> column = columnOf(dotted_.of(key));
  if (!column) return;
  // A list with no number is an empty cell, given.
  put(key, "");
  std::string& text = cells_[*column].text;
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index > 0) text += ';';
    text += std::to_string(values[index]);
  }
}

void TablePrinter::path(std::string_view path) {
  bool changed = false;
  put("path", validUtf8(path, changed));
  // The bytes are given only where the UTF-8 text differs from the path, as the path cell then no
  // longer tells them.
  if (!changed) return;
  const std::optional<std::size_t> column = columnOf("pathBytes");
  if (!column) return;
  std::string& text = cells_[*column].text;
  for (std::size_t index = 0; index < path.size(); ++index) {
    if (index > 0) text += ';';
    // The cast keeps bytes above 127 positive: the bytes 0x61 0xFF give 97;255, where a signed
    // char would give 97;-1.
    text += std::to_string(static_cast<unsigned char>(path[index]));
  }
  cells_[*column].given = true;
}

std::string TablePrinter::valid(std::string_view text) {
  bool changed = false;
  return validUtf8(text, changed);
}

void TablePrinter::put(std::string_view key, std::string_view value) {
  const std::optional<std::size_t> column = columnOf(dotted_.of(key));
  if (!column) return;
  Cell& cell = cells_[*column];
  // The flag and not the text tells whether a value came before: an empty value and then 7 give
  // ;7, not 7.
  if (cell.given) cell.text += ';';
  cell.text += value;
  cell.given = true;
}

std::optional<std::size_t> TablePrinter::columnOf(std::string_view name) const {
  const auto found = std::find_if(columns_.begin(), columns_.end(),
                                  [&](const FieldName& column) { return column.name == name; });
  if (found == columns_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - columns_.begin());
}

std::string TablePrinter::cellText(std::string_view text) const {
  std::string cell;
  if (format_ == TableFormat::kTsv) {
    for (const char c : text) {
      switch (c) {
        case '\t':
          cell += "\\t";
          break;
        case '\n':
          cell += "\\n";
          break;
        case '\r':
          cell += "\\r";
          break;
        case '\\':
          cell += "\\\\";
          break;
        default:
          cell += c;
      }
    }
    return cell;
  }
  // A cell with none of these characters goes out bare; a,"b becomes "a,""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  cell += '"';
  for (const char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  cell += '"';
  return cell;
}

}  // namespace keldorscan::keldormap
