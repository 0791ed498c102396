#include "keldormap/catalog/EarlierSite.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// The head of the earlier index read for its generator and title, besides
// the title itself.
constexpr std::size_t kIndexHeadBytes = 8192;
// The block of catalog.json read at a time.
constexpr std::size_t kBlock = std::size_t{1} << 20;
// How much of a line's end is kept while it is read: enough for its "site"
// member, whose addresses are at most a few hundred bytes each.
constexpr std::size_t kLineEndKept = 8192;
// The longest line that a run writes for a map of `bytes` bytes: its name
// (PATH_MAX bytes, escaped, and as bytes), the fixed members, and at most a
// problem for each byte of the map, each of at most a few hundred bytes.
std::uint64_t longestLine(std::uint64_t bytes) {
  return (std::uint64_t{64} << 10) + 512 * bytes;
}

// The first `limit` bytes of a file of the earlier site, or why they
// cannot be had, the path first.
Expected<std::string> readHead(ToolPlatform& platform, const std::string& path, std::size_t limit) {
  Expected<OpenedMap> opened = platform.openMap(path);
  if (!opened) return failWith(path + ": " + opened.error().text);
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(opened->size, limit)), '\0');
  const ByteRead read = opened->file->readAt(
      0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  opened->file->close();
  if (read.failed) return failWith(path + ": could not be read");
  bytes.resize(read.count);
  return bytes;
}

// The page's address a line of catalog.json gives in its "site" member,
// from the line's end (catalogLine writes it there); empty when there is
// none. A map's name cannot hold the member's text: its quotes would be
// escaped.
std::string_view pageAddressOf(std::string_view end) {
  constexpr std::string_view kStart = ",\"site\":{\"page\":\"";
  const std::size_t start = end.rfind(kStart);
  if (start == std::string_view::npos) return {};
  const std::string_view rest = end.substr(start + kStart.size());
  const std::size_t quote = rest.find('"');
  return quote == std::string_view::npos ? std::string_view() : rest.substr(0, quote);
}

// The longest line of the stamps' record: an address and five numbers.
constexpr std::size_t kStampLineAtMost = 1024;

// A number of a stamp's line, from `at` to the next space or its end; false
// when there is none there.
template <typename Number>
bool stampNumber(std::string_view line, std::size_t& at, Number& number) {
  if (at >= line.size()) return false;
  const char* const end = line.data() + line.size();
  const auto [stop, error] = std::from_chars(line.data() + at, end, number);
  if (error != std::errc() || (stop != end && *stop != ' ')) return false;
  at = static_cast<std::size_t>(stop - line.data()) + 1;
  return true;
}

// A line of the stamps' record: its page's address and its map's stamp.
std::optional<std::pair<std::string_view, FileStamp>> stampLine(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == 0 || space == std::string_view::npos) return std::nullopt;
  FileStamp stamp;
  std::size_t at = space + 1;
  if (!stampNumber(line, at, stamp.device) || !stampNumber(line, at, stamp.inode) ||
      !stampNumber(line, at, stamp.size) || !stampNumber(line, at, stamp.modifiedNanoseconds) ||
      !stampNumber(line, at, stamp.changedNanoseconds) || at <= line.size()) {
    return std::nullopt;
  }
  return std::pair{line.substr(0, space), stamp};
}

}  // namespace

std::string stampsRecordLine(std::string_view page, const FileStamp& stamp) {
  std::string line(page);
  for (const std::string& number :
       {std::to_string(stamp.device), std::to_string(stamp.inode), std::to_string(stamp.size),
        std::to_string(stamp.modifiedNanoseconds), std::to_string(stamp.changedNanoseconds)}) {
    line += ' ';
    line += number;
  }
  line += '\n';
  return line;
}

Expected<> EarlierSite::readStamps(ToolPlatform& platform, const std::string& folder,
                                   const std::unordered_map<std::string, std::size_t>& wanted) {
  stamps_.assign(lines_.size(), std::nullopt);
  const std::string shown = folder + "/" + std::string(kStampsName);
  Expected<OpenedMap> recordOrWhy = platform.openMap(shown);
  if (!recordOrWhy) {
    // None (a site of a run that kept none): every map is read for its digest.
    if (platform.pathKind(shown) == PathKind::kMissing) return {};
    return failWith(shown + ": " + recordOrWhy.error().text);
  }
  OpenedMap& record = *recordOrWhy;
  const auto notAsARunWrites = [&](std::uint64_t line) {
    record.file->close();
    return failWith(shown + ": line " + std::to_string(line) +
                    " is not as a catalog run writes it");
  };
  // Read a block at a time, as catalog.json is: the record of an earlier
  // run of many more maps costs no memory.
  std::vector<std::uint8_t> block(kBlock);
  std::string line;  // the part of a line read so far
  std::uint64_t number = 1;
  for (std::uint64_t offset = 0;;) {
    const ByteRead read = record.file->readAt(offset, block);
    if (read.failed) {
      record.file->close();
      return failWith(shown + ": could not be read");
    }
    if (read.count == 0) break;
    const std::string_view bytes(reinterpret_cast<const char*>(block.data()), read.count);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t newline = bytes.find('\n', at);
      line.append(
          bytes.substr(at, (newline == std::string_view::npos ? bytes.size() : newline) - at));
      if (line.size() > kStampLineAtMost) return notAsARunWrites(number);
      if (newline == std::string_view::npos) break;
      const auto stamped = stampLine(line);
      if (!stamped) return notAsARunWrites(number);
      if (const auto found = wanted.find(std::string(stamped->first)); found != wanted.end()) {
        stamps_[found->second] = stamped->second;
      }
      line.clear();
      ++number;
      at = newline + 1;
    }
    offset += read.count;
  }
  // A last line without its end: cut short.
  if (!line.empty()) return notAsARunWrites(number);
  record.file->close();
  return {};
}

EarlierSite::EarlierSite(ToolPlatform& platform, const std::string& folder,
                         const SiteSettings& settings, std::span<const SiteMapName> maps,
                         SiteOutput& site)
    : downloads_(settings.downloads), mapJson_(settings.mapJson) {
  std::string generator = "<meta name=\"generator\" content=\"";
  appendHtmlAttribute(generator, settings.generator);
  generator += "\">";
  std::string title = "<title>";
  appendHtmlText(title, settings.title);
  title += "</title>";
  const std::string index = folder + "/" + std::string(kIndexName);
  const Expected<std::string> read =
      readHead(platform, index, kIndexHeadBytes + generator.size() + title.size());
  if (!read) {
    // No index and no marker: no earlier site (a new or an empty folder).
    // A site whose index is gone, or cannot be read, says so.
    if (platform.pathKind(index) != PathKind::kMissing ||
        platform.pathKind(folder + "/" + std::string(catalogSiteLayout().markerName)) !=
            PathKind::kMissing) {
      notTaken_ = read.error().text + ": every map is made anew";
    }
    return;
  }
  const std::string& head = *read;
  const std::string& shown = folder;
  if (head.find(generator) == std::string::npos) {
    notTaken_ = shown + ": made by another version of keldormap: every map is made anew";
    return;
  }
  if (head.find(title) == std::string::npos) {
    notTaken_ = shown + ": made with another --title: every map is made anew";
    return;
  }
  // The settings that every page shows (SiteSettings::pagesKey); the
  // downloads are told apart below, from the lines.
  const bool otherPages = head.find("<meta name=\"catalog-pages\" content=\"" +
                                    settings.pagesKey() + "\">") == std::string::npos;
  Expected<OpenedMap> catalogOrWhy = platform.openMap(folder + "/" + std::string(kCatalogName));
  const std::string catalogShown = shown + "/" + std::string(kCatalogName);
  if (!catalogOrWhy) {
    notTaken_ = catalogShown + ": " + catalogOrWhy.error().text + ": every map is made anew";
    return;
  }
  OpenedMap& catalog = *catalogOrWhy;
  // The run's maps by their pages' addresses.
  std::unordered_map<std::string, std::size_t> wanted;
  wanted.reserve(maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) {
    wanted.emplace(siteAddress(mapFiles(maps[i].name, maps[i].stem).page), i);
  }
  std::vector<LineSpan> lines(maps.size());
  // Each line must begin as a run begins it and end with an object's end;
  // its page's address is read from its last bytes.
  constexpr std::string_view kLineStart = "{\"path\":";
  std::string start;
  std::string end;
  std::uint64_t lineOffset = 0;
  std::uint64_t lineNumber = 1;
  std::uint64_t offset = 0;
  std::optional<bool> downloads;  // as the first line of one of the run's maps has it
  const auto notAsARunWrites = [&] {
    notTaken_ = catalogShown + ": line " + std::to_string(lineNumber) +
                " is not as a catalog run writes it: every map is made anew";
  };
  std::vector<std::uint8_t> block(kBlock);
  for (;;) {
    const ByteRead read = catalog.file->readAt(offset, block);
    if (read.failed) {
      notTaken_ = catalogShown + ": could not be read: every map is made anew";
      return;
    }
    if (read.count == 0) break;
    const std::string_view bytes(reinterpret_cast<const char*>(block.data()), read.count);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t newline = bytes.find('\n', at);
      const std::string_view part =
          bytes.substr(at, (newline == std::string_view::npos ? bytes.size() : newline) - at);
      if (start.size() < kLineStart.size()) {
        start.append(part.substr(0, kLineStart.size() - start.size()));
      }
      end.append(part.size() > kLineEndKept ? part.substr(part.size() - kLineEndKept) : part);
      if (end.size() > kLineEndKept) end.erase(0, end.size() - kLineEndKept);
      if (newline == std::string_view::npos) break;
      const std::uint64_t lineEnd = offset + newline + 1;  // after its line end
      if (start != kLineStart || !end.ends_with('}')) {
        notAsARunWrites();
        return;
      }
      if (const auto found = wanted.find(std::string(pageAddressOf(end)));
          found != wanted.end() && lines[found->second].length == 0) {
        lines[found->second] = {lineOffset, lineEnd - lineOffset};
        if (!downloads) downloads = !end.ends_with("\"download\":null}}");
      }
      start.clear();
      end.clear();
      lineOffset = lineEnd;
      ++lineNumber;
      at = newline + 1;
    }
    offset += read.count;
  }
  if (!start.empty()) {
    notAsARunWrites();  // a last line without its end: cut short
    return;
  }
  if (downloads && *downloads != settings.downloads) {
    notTaken_ = shown +
                (settings.downloads ? ": made with --no-downloads" : ": made with downloads") +
                ": every map is made anew";
    return;
  }
  if (otherPages) {
    notTaken_ = shown +
                ": made with another --map-json, --css, --header or --footer: every map is made "
                "anew";
    return;
  }
  // A map's row is taken from its line: a line edited since, its digest
  // kept, would put in the new site what the map does not hold.
  if (!site.holdsOldFile(kCatalogName)) {
    notTaken_ = catalogShown + ": changed since the earlier run: every map is made anew";
    return;
  }
  lines_ = std::move(lines);
  if (const Expected<> stamped = readStamps(platform, folder, wanted); !stamped) {
    notTaken_ = stamped.error().text + ": every map is made anew";
    lines_.clear();
    stamps_.clear();
    return;
  }
  catalog_ = std::move(catalog.file);
}

EarlierSite::~EarlierSite() {
  if (catalog_) catalog_->close();
}

std::optional<CatalogLine> EarlierSite::earlierLine(std::uint64_t size,
                                                    const std::optional<std::int64_t>& modified,
                                                    std::size_t index, const SiteMapName& name,
                                                    SiteOutput& site) const {
  if (!catalog_ || index >= lines_.size()) return std::nullopt;
  const LineSpan span = lines_[index];
  if (span.length == 0 || span.length > longestLine(size)) return std::nullopt;
  std::string text(static_cast<std::size_t>(span.length), '\0');
  const ByteRead read = catalog_->readAt(
      span.offset, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (read.failed || read.count != text.size()) return std::nullopt;
  std::optional<CatalogLine> line = readCatalogLine(text, name.name, name.stem, downloads_);
  // (Its line holds the file's time: a file touched since gets a new line.)
  if (!line || line->row.bytes != size || line->sha256.empty() ||
      line->modified != modifiedText(modified)) {
    return std::nullopt;
  }
  for (const std::string& file :
       mapFiles(name.name, name.stem).all(line->picture, downloads_, mapJson_)) {
    if (!site.holdsOldFile(file)) return std::nullopt;
  }
  return line;
}

std::optional<CatalogLine> EarlierSite::find(MapDecoder& decoder, const OpenedMap& map,
                                             std::size_t index, const SiteMapName& name,
                                             SiteOutput& site) const {
  std::optional<CatalogLine> line = earlierLine(map.size, map.modified, index, name, site);
  if (!line || decoder.digest() != line->sha256) return std::nullopt;
  return line;
}

std::optional<CatalogLine> EarlierSite::findUnchanged(const FileStamp& stamp, std::size_t index,
                                                      const SiteMapName& name,
                                                      SiteOutput& site) const {
  if (index >= stamps_.size() || stamps_[index] != stamp) return std::nullopt;
  // The record as the earlier run wrote it (the lines it goes with were
  // found so when the site was read).
  std::call_once(stampsChecked_, [&] { stampsTrusted_ = site.holdsOldFile(kStampsName); });
  if (!stampsTrusted_) return std::nullopt;
  constexpr std::int64_t kSecond = 1'000'000'000;
  const std::int64_t seconds =
      stamp.modifiedNanoseconds / kSecond - (stamp.modifiedNanoseconds % kSecond < 0 ? 1 : 0);
  return earlierLine(stamp.size, seconds, index, name, site);
}

}  // namespace keldorscan::keldormap
