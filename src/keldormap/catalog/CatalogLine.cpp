#include "keldormap/catalog/CatalogLine.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "keldormap/catalog/CatalogMap.hpp"
#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/picture/PictureCanvas.hpp"

namespace keldorscan::keldormap {

namespace {

using Value = JsonValue;

bool takeText(const Value& value, std::string& text) {
  if (!value.IsString()) return false;
  text.assign(value.GetString(), value.GetStringLength());
  return true;
}

bool takeNumber(const Value& value, std::uint64_t& number) {
  if (!value.IsUint64()) return false;
  number = value.GetUint64();
  return true;
}

const Value* member(const Value& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(key);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

// A code's name ({"code", "name"}), or `prefix` and its code where it has
// none.
bool takeCodeName(const Value& code, std::string_view prefix, std::string& name) {
  const Value* number = member(code, "code");
  const Value* text = member(code, "name");
  if (number == nullptr || !number->IsUint() || text == nullptr) return false;
  if (text->IsNull()) {
    name = std::string(prefix) + std::to_string(number->GetUint());
    return true;
  }
  return takeText(*text, name);
}

bool takeSize(const Value& size, CatalogRow& row) {
  if (size.IsNull()) return true;
  const Value* rows = member(size, "rows");
  const Value* columns = member(size, "columns");
  if (rows == nullptr || columns == nullptr || !rows->IsUint() || !columns->IsUint()) {
    return false;
  }
  row.rows = rows->GetUint();
  row.columns = columns->GetUint();
  return true;
}

// The race and controller codes of the players in play, from the players'
// list.
bool takeRaces(const Value& inPlay, const Value& object, CatalogRow& row) {
  const Value* players = member(object, "players");
  if (!inPlay.IsArray() || players == nullptr || !players->IsArray()) return false;
  for (const Value& number : inPlay.GetArray()) {
    if (!number.IsUint() || number.GetUint() == 0 || number.GetUint() > players->Size()) {
      return false;
    }
    const Value& player = (*players)[number.GetUint() - 1];
    const Value* race = member(player, "race");
    const Value* controller = member(player, "controller");
    const Value* code = controller == nullptr ? nullptr : member(*controller, "code");
    const Value* raceCode = race == nullptr || race->IsNull() ? nullptr : member(*race, "code");
    if (race == nullptr || code == nullptr || !code->IsUint() || code->GetUint() > 0xFF ||
        (!race->IsNull() &&
         (raceCode == nullptr || !raceCode->IsUint() || raceCode->GetUint() > 0xFF))) {
      return false;
    }
    CatalogRow::Player& shown = row.players.emplace_back();
    if (raceCode != nullptr) shown.race = static_cast<std::uint8_t>(raceCode->GetUint());
    shown.controller = static_cast<std::uint8_t>(code->GetUint());
  }
  return true;
}

// One field of a row: the member of the map's object it is read from, and
// how. Every member must be there: a row is read whole or not at all.
struct RowField {
  const char* key;
  // Takes the member's `value` into `row` (`object` is the whole object);
  // false when it is not of its kind.
  bool (*take)(const Value& value, const Value& object, CatalogRow& row);
};

constexpr std::array kRowFields = {
    RowField{"path", [](const Value& value, const Value&,
                        CatalogRow& row) { return takeText(value, row.name); }},
    RowField{"bytes", [](const Value& value, const Value&,
                         CatalogRow& row) { return takeNumber(value, row.bytes); }},
    RowField{"description",
             [](const Value& value, const Value&, CatalogRow& row) {
               return value.IsNull() || takeText(value, row.description.emplace());
             }},
    RowField{"tileset",
             [](const Value& value, const Value&, CatalogRow& row) {
               return value.IsNull() || takeCodeName(value, "code ", row.tileset.emplace());
             }},
    RowField{"size", [](const Value& value, const Value&,
                        CatalogRow& row) { return takeSize(value, row); }},
    RowField{"playersInPlay", takeRaces},
    RowField{"unitCount", [](const Value& value, const Value&,
                             CatalogRow& row) { return takeNumber(value, row.units); }},
    RowField{"totals",
             [](const Value& value, const Value&, CatalogRow& row) {
               const Value* gold = member(value, "gold");
               const Value* oil = member(value, "oil");
               return gold != nullptr && oil != nullptr && takeNumber(*gold, row.gold) &&
                      takeNumber(*oil, row.oil);
             }},
    RowField{"problems",
             [](const Value& value, const Value&, CatalogRow& row) {
               if (!value.IsArray()) return false;
               row.problems = value.Size();
               return true;
             }},
};

// The "site" member that ends a line, and the object's closing brace and
// line end after it.
std::string siteEnd(const MapFiles& files, bool picture, bool download) {
  std::string end = ",\"site\":{\"page\":\"";
  // Percent-encoded: nothing in an address needs a JSON escape.
  end += siteAddress(files.page);
  end += '"';
  const auto appendAddress = [&end](bool given, std::string_view path) {
    if (!given) {
      end += "null";
      return;
    }
    end += '"';
    end += siteAddress(path);
    end += '"';
  };
  end += ",\"picture\":";
  appendAddress(picture, files.picture);
  end += ",\"download\":";
  appendAddress(download, files.download);
  end += "}}\n";
  return end;
}

// The row, digest and picture of the line `text`, which must end with the
// "site" member that `files` and `download` give.
std::optional<CatalogLine> lineOf(std::string text, const MapFiles& files, const std::string& stem,
                                  bool download) {
  JsonDocument object;
  object.Parse(text.data(), text.size());
  if (object.HasParseError() || !object.IsObject()) return std::nullopt;
  CatalogLine line;
  for (const RowField& field : kRowFields) {
    const Value* value = member(object, field.key);
    if (value == nullptr || !field.take(*value, object, line.row)) return std::nullopt;
  }
  // A name that is not UTF-8 is shown as its bytes; "path" then holds it
  // with U+FFFD in their place.
  if (const Value* bytes = member(object, "pathBytes"); bytes != nullptr) {
    if (!bytes->IsArray()) return std::nullopt;
    line.row.name.clear();
    for (const Value& byte : bytes->GetArray()) {
      if (!byte.IsUint() || byte.GetUint() > 0xFF) return std::nullopt;
      line.row.name += static_cast<char>(byte.GetUint());
    }
  }
  const Value* sha256 = member(object, "sha256");
  const Value* site = member(object, "site");
  const Value* picture = site == nullptr ? nullptr : member(*site, "picture");
  if (sha256 == nullptr || !takeText(*sha256, line.sha256) || picture == nullptr) {
    return std::nullopt;
  }
  if (const Value* modified = member(object, "modified");
      modified != nullptr && !modified->IsNull() && !takeText(*modified, line.modified.emplace())) {
    return std::nullopt;
  }
  line.picture = !picture->IsNull();
  if (!std::string_view(text).ends_with(siteEnd(files, line.picture, download))) {
    return std::nullopt;
  }
  line.row.stem = stem;
  line.row.download = download;
  if (line.picture && line.row.rows && line.row.columns) {
    // The picture's size follows from the map's, as its drawing made it.
    const std::uint32_t rows = std::min<std::uint32_t>(*line.row.rows, PictureCanvas::kMaxSide);
    const std::uint32_t columns =
        std::min<std::uint32_t>(*line.row.columns, PictureCanvas::kMaxSide);
    const unsigned scale = pictureScale(rows, columns, kPictureSide);
    line.row.pictureWidth = columns * scale;
    line.row.pictureHeight = rows * scale;
  }
  line.text = std::move(text);
  return line;
}

}  // namespace

std::optional<CatalogLine> catalogLine(std::string_view summary, const MapFiles& files,
                                       bool picture, bool download) {
  if (!summary.ends_with("}\n")) return std::nullopt;
  std::string text(summary.substr(0, summary.size() - 2));
  text += siteEnd(files, picture, download);
  const std::string stem = files.folder.substr(files.folder.find_last_of('/') + 1);
  return lineOf(std::move(text), files, stem, download);
}

std::optional<CatalogLine> readCatalogLine(std::string_view line, const std::string& name,
                                           const std::string& stem, bool download) {
  std::optional<CatalogLine> read = lineOf(std::string(line), mapFiles(name, stem), stem, download);
  if (!read || read->row.name != name) return std::nullopt;
  return read;
}

}  // namespace keldorscan::keldormap
