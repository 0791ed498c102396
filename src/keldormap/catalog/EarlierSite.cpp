#include "keldormap/catalog/EarlierSite.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "format/FormatCodes.hpp"
#include "keldormap/catalog/CatalogMap.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SitePaths.hpp"
#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "keldormap/picture/PictureCanvas.hpp"
#include "platform/ParallelWork.hpp"

namespace keldorscan::keldormap {

namespace {

// The largest catalog.json of an earlier site read back; a site whose
// catalog.json is larger has its maps made anew, so that memory stays
// bounded.
constexpr std::uint64_t kMaxCatalogBytes = std::uint64_t{256} << 20;
// The head of the earlier index read for its generator and title.
constexpr std::size_t kIndexHeadBytes = 8192;

// The first `limit` bytes of a file of the earlier site, or all of it when
// `whole` and it is no longer, into `bytes`; false when it cannot be read.
bool readFile(ToolPlatform& platform, const std::string& path, std::uint64_t limit, bool whole,
              std::unique_ptr<char[]>& bytes, std::size_t& size) {
  OpenedMap opened = platform.openMap(path);
  if (!opened.file || (whole && opened.size > limit)) return false;
  size = static_cast<std::size_t>(std::min(opened.size, limit));
  bytes = std::make_unique_for_overwrite<char[]>(size);
  const ByteRead read =
      opened.file->readAt(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.get()), size));
  opened.file->close();
  return !read.failed && read.count == size;
}

// The name a line of catalog.json holds the object of: its first member,
// "path", as every line a run writes begins, read up to there and no
// further (the whole line is read once its map is met).
class LinePath : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LinePath> {
 public:
  // Empty when the line does not begin with an object's "path".
  static std::optional<std::string> of(std::string_view line) {
    LinePath handler;
    rapidjson::MemoryStream stream(line.data(), line.size());
    JsonReader reader;
    reader.Parse(stream, handler);
    if (handler.step_ != Step::kRead) return std::nullopt;
    return std::move(handler.path_);
  }

  bool StartObject() { return advance(Step::kStart, Step::kObject); }
  bool Key(const char* text, rapidjson::SizeType length, bool /*copied*/) {
    return std::string_view(text, length) == "path" && advance(Step::kObject, Step::kKey);
  }
  bool String(const char* text, rapidjson::SizeType length, bool /*copied*/) {
    if (advance(Step::kKey, Step::kRead)) path_.assign(text, length);
    return false;  // the rest is not needed now
  }
  bool Default() { return false; }

 private:
  enum class Step { kStart, kObject, kKey, kRead };
  bool advance(Step from, Step to) {
    if (step_ != from) return false;
    step_ = to;
    return true;
  }
  Step step_ = Step::kStart;
  std::string path_;
};

// The lines of `text`, each with its line end, by the path each begins
// with (LinePath), the first of a path kept; a last line without its end
// is left out. Up to `jobs` threads at a time read a part each.
std::unordered_map<std::string, std::string_view> linesByPath(std::string_view text,
                                                              unsigned jobs) {
  // The parts: cut after a line end near each share of the text.
  std::vector<std::size_t> cuts{0};
  const std::size_t parts = std::max(1U, jobs);
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t end = text.find('\n', std::max(cuts.back(), text.size() / parts * part));
    if (end == std::string_view::npos) break;
    cuts.push_back(end + 1);
  }
  cuts.push_back(text.size());
  std::vector<std::vector<std::pair<std::string, std::string_view>>> found(cuts.size() - 1);
  std::vector<char> failed(found.size(), 0);  // memory ran out for a part
  runInParallel(found.size(), jobs, [&](std::size_t part) {
    try {
      std::string_view rest = text.substr(cuts[part], cuts[part + 1] - cuts[part]);
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;
        const std::string_view line = rest.substr(0, end + 1);
        rest.remove_prefix(end + 1);
        if (std::optional<std::string> path = LinePath::of(line)) {
          found[part].emplace_back(std::move(*path), line);
        }
      }
    } catch (const std::bad_alloc&) {
      failed[part] = 1;
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
  std::unordered_map<std::string, std::string_view> lines;
  std::size_t count = 0;
  for (const auto& part : found) count += part.size();
  lines.reserve(count);
  for (auto& part : found) {
    for (auto& [path, line] : part) lines.emplace(std::move(path), line);
  }
  return lines;
}

const JsonValue* member(const JsonValue& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(name);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

std::optional<std::uint64_t> number(const JsonValue& object, const char* name) {
  const JsonValue* value = member(object, name);
  if (value == nullptr || !value->IsUint64()) return std::nullopt;
  return value->GetUint64();
}

std::optional<std::string> text(const JsonValue& object, const char* name) {
  const JsonValue* value = member(object, name);
  if (value == nullptr || !value->IsString()) return std::nullopt;
  return std::string(value->GetString(), value->GetStringLength());
}

// A code's name, or `prefix` and its code where it has none.
std::string codeName(const JsonValue& code, const std::string& prefix) {
  if (std::optional<std::string> name = text(code, "name")) return *name;
  return prefix + std::to_string(number(code, "code").value_or(0));
}

std::uint64_t arrayLength(const JsonValue& object, const char* name) {
  const JsonValue* value = member(object, name);
  return value != nullptr && value->IsArray() ? value->Size() : 0;
}

}  // namespace

std::optional<CatalogRow> rowFromInfo(std::string_view info, bool picture, std::string* sha256,
                                      std::optional<std::string>* modified) {
  JsonDocument document;
  document.Parse(info.data(), info.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  if (sha256 != nullptr) *sha256 = text(document, "sha256").value_or(std::string());
  if (modified != nullptr) *modified = text(document, "modified");
  CatalogRow row;
  row.name = text(document, "path").value_or(std::string());
  row.bytes = number(document, "bytes").value_or(0);
  row.description = text(document, "description");
  if (const JsonValue* tileset = member(document, "tileset")) {
    row.tileset = codeName(*tileset, "code ");
  }
  if (const JsonValue* size = member(document, "size")) {
    const std::optional<std::uint64_t> rows = number(*size, "rows");
    const std::optional<std::uint64_t> columns = number(*size, "columns");
    if (rows && columns) {
      row.rows = static_cast<unsigned>(*rows);
      row.columns = static_cast<unsigned>(*columns);
    }
  }
  // The players who play: those whose controller has a name, as catalogMap
  // counts them.
  if (const JsonValue* players = member(document, "players");
      players != nullptr && players->IsArray()) {
    for (const JsonValue& player : players->GetArray()) {
      const JsonValue* controller = member(player, "controller");
      if (controller == nullptr || !text(*controller, "name")) continue;
      const JsonValue* race = member(player, "race");
      row.races.push_back(race == nullptr ? std::string("unknown race") : codeName(*race, "race "));
    }
  }
  row.units = number(document, "unitCount").value_or(arrayLength(document, "units"));
  row.problems = arrayLength(document, "problems");
  if (const JsonValue* totals = member(document, "totals")) {
    row.gold = number(*totals, "gold").value_or(0);
    row.oil = number(*totals, "oil").value_or(0);
  }
  if (picture && row.rows && row.columns) {
    const std::uint32_t rows = std::min<std::uint32_t>(*row.rows, PictureCanvas::kMaxSide);
    const std::uint32_t columns = std::min<std::uint32_t>(*row.columns, PictureCanvas::kMaxSide);
    const unsigned scale = pictureScale(rows, columns, kPictureSide);
    row.pictureWidth = columns * scale;
    row.pictureHeight = rows * scale;
  }
  return row;
}

EarlierSite::EarlierSite(ToolPlatform& platform, const std::string& folder,
                         const SiteSettings& settings, unsigned jobs)
    : downloads_(settings.downloads) {
  std::unique_ptr<char[]> index;
  std::size_t indexSize = 0;
  if (!readFile(platform, folder + "/index.html", kIndexHeadBytes, false, index, indexSize)) return;
  const std::string_view head(index.get(), indexSize);
  std::string generator = "<meta name=\"generator\" content=\"";
  appendHtmlAttribute(generator, settings.generator);
  generator += "\">";
  std::string title = "<title>";
  appendHtmlText(title, settings.title);
  title += "</title>";
  if (head.find(generator) == std::string_view::npos ||
      head.find(title) == std::string_view::npos) {
    return;
  }
  std::size_t size = 0;
  if (!readFile(platform, folder + "/catalog.json", kMaxCatalogBytes, true, catalog_, size)) return;
  // Each line an object whose "path" is the map's name; a line that is not
  // one is left out, and its map made anew.
  lines_ = linesByPath(std::string_view(catalog_.get(), size), jobs);
  usable_ = true;
}

std::optional<ReusableMap> EarlierSite::find(MapDecoder& decoder, const OpenedMap& map,
                                             const std::string& name, const std::string& stem,
                                             SiteOutput& site) const {
  if (!usable_) return std::nullopt;
  const auto line = lines_.find(name);
  if (line == lines_.end()) return std::nullopt;
  // Its page links a download exactly where the new one would.
  const bool download = site.holdsOldFile(mapFilePath(stem, downloadFileName(stem)));
  if (download != downloads_ || !site.holdsOldFile(mapFilePath(stem, pageFileName(stem)))) {
    return std::nullopt;
  }
  const bool picture = site.holdsOldFile(mapFilePath(stem, pictureFileName(stem)));
  std::string sha256;
  std::optional<std::string> modified;
  std::optional<CatalogRow> row = rowFromInfo(line->second, picture, &sha256, &modified);
  // (Its line holds the file's time: a file touched since gets a new line.)
  if (!row || row->name != name || row->bytes != map.size || sha256.empty() ||
      modified != modifiedText(map.modified) || decoder.digest() != sha256) {
    return std::nullopt;
  }
  row->stem = stem;
  row->download = downloads_;
  return ReusableMap{std::string(line->second), std::move(*row), picture};
}

}  // namespace keldorscan::keldormap
