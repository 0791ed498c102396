#include "keldormap/catalog/EarlierSite.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/model/MapDescription.hpp"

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

// The page's address a line of catalog.json gives, at its end (catalogLine
// writes it there); empty when there is none.
std::string_view pageAddressOf(std::string_view line) {
  constexpr std::string_view kStart = ",\"site\":{\"page\":\"";
  const std::size_t start = line.rfind(kStart);
  if (start == std::string_view::npos) return {};
  const std::string_view rest = line.substr(start + kStart.size());
  return rest.substr(0, std::min(rest.find('"'), rest.size()));
}

// The lines of `text`, each with its line end, by their page's address,
// the first of an address kept; a last line without its end is left out.
std::unordered_map<std::string_view, std::string_view> linesByPage(std::string_view text) {
  std::unordered_map<std::string_view, std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(0, end + 1);
    text.remove_prefix(end + 1);
    if (const std::string_view page = pageAddressOf(line); !page.empty()) lines.emplace(page, line);
  }
  return lines;
}

}  // namespace

EarlierSite::EarlierSite(ToolPlatform& platform, const std::string& folder,
                         const SiteSettings& settings)
    : downloads_(settings.downloads), mapJson_(settings.mapJson) {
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
  const std::string pages = "<meta name=\"catalog-pages\" content=\"" + settings.pagesKey() + "\">";
  if (head.find(generator) == std::string_view::npos ||
      head.find(title) == std::string_view::npos || head.find(pages) == std::string_view::npos) {
    return;
  }
  std::size_t size = 0;
  if (!readFile(platform, folder + "/catalog.json", kMaxCatalogBytes, true, catalog_, size)) return;
  // Each line an object whose "path" is the map's name; a line that is not
  // one is left out, and its map made anew.
  lines_ = linesByPage(std::string_view(catalog_.get(), size));
  usable_ = true;
}

std::optional<CatalogLine> EarlierSite::find(MapDecoder& decoder, const OpenedMap& map,
                                             const std::string& name, const std::string& stem,
                                             SiteOutput& site) const {
  if (!usable_) return std::nullopt;
  const MapFiles files = mapFiles(name, stem);
  const auto line = lines_.find(siteAddress(files.page));
  if (line == lines_.end()) return std::nullopt;
  std::optional<CatalogLine> read = readCatalogLine(line->second, name, stem, downloads_);
  // (Its line holds the file's time: a file touched since gets a new line.)
  if (!read || read->row.bytes != map.size || read->sha256.empty() ||
      read->modified != modifiedText(map.modified)) {
    return std::nullopt;
  }
  for (const std::string& file : files.all(read->picture, downloads_, mapJson_)) {
    if (!site.holdsOldFile(file)) return std::nullopt;
  }
  if (decoder.digest() != read->sha256) return std::nullopt;
  return read;
}

}  // namespace keldorscan::keldormap
