#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/CatalogLine.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "platform/MapFile.hpp"
#include "platform/SiteOutput.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// A map of the run, as the site names it.
struct SiteMapName {
  const std::string& name;  // MapInput::name
  const std::string& stem;  // its folder's name
};

// The line of the record of the maps' stamps (kStampsName) for the map whose
// page's address is `page`.
std::string stampsRecordLine(std::string_view page, const FileStamp& stamp);

// The site a run is about to replace, as far as its maps' files can be taken
// into the new one unchanged. A map's files are taken only when the earlier
// site was made by the same program version with the same title and the
// same choice of downloads, and holds the map under the same name in the
// same folder, every file of it as that run left it (SiteOutput), and with
// the same bytes by their SHA-256 (its line of the earlier catalog.json,
// found by its page's address, gives that and its row). A map whose stamp
// (FileStamp) is the one the earlier run recorded of it is not even opened:
// nothing can have changed its bytes since.
//
// catalog.json is read once, a block at a time, and only where each of the
// run's maps has its line is kept: memory goes with the run's maps, never
// with what the earlier file holds.
class EarlierSite {
 public:
  // The site in `folder` (an earlier run's -o) for the run's `maps`, as
  // `site`, the output that replaces it, found it; one that offers nothing
  // when there is none, or it was made otherwise than `settings` say, or
  // its catalog.json is not as a run writes it, or not the file that run
  // left (its rows are taken from it).
  EarlierSite(ToolPlatform& platform, const std::string& folder, const SiteSettings& settings,
              std::span<const SiteMapName> maps, SiteOutput& site);
  EarlierSite(const EarlierSite&) = delete;
  EarlierSite& operator=(const EarlierSite&) = delete;
  ~EarlierSite();

  // Why the maps of a site that is there are all made anew, in a line for
  // the user; empty when there is no such site, or its maps may be taken.
  // (No failure: the run goes on, a full one, and only tells it.)
  const std::string& notTaken() const { return notTaken_; }

  // What the earlier site holds of the run's map number `index`, `map`,
  // that `decoder` reads (with its digest, MapDecoder::digestWith), as
  // `site` finds its files in the site it replaces; empty when the map must
  // be made anew. The map's digest is made here, before any pass, when the
  // earlier site has the map.
  std::optional<CatalogLine> find(MapDecoder& decoder, const OpenedMap& map, std::size_t index,
                                  const SiteMapName& name, SiteOutput& site) const;
  // The same for a map that is not opened: taken when `stamp`, its stamp
  // now, is the one the earlier run recorded of it, and that record is as
  // the run left it; empty otherwise, when it must be opened and find asked.
  std::optional<CatalogLine> findUnchanged(const FileStamp& stamp, std::size_t index,
                                           const SiteMapName& name, SiteOutput& site) const;

 private:
  bool downloads_ = true;
  bool mapJson_ = false;
  std::string notTaken_;
  std::unique_ptr<MapFile> catalog_;  // the earlier catalog.json, open
  // Where each of the run's maps has its line there: offset and length
  // (with its line end); a length of 0 where it has none.
  struct LineSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  std::vector<LineSpan> lines_;
  // The stamp the earlier run recorded of each of the run's maps, if any;
  // trusted only while the record is the file that run wrote.
  std::vector<std::optional<FileStamp>> stamps_;
  mutable std::once_flag stampsChecked_;
  mutable bool stampsTrusted_ = false;
  // The line of map `index` when the earlier site holds the map of `size`
  // bytes, modified at `modified`, with all its files as they were left.
  std::optional<CatalogLine> earlierLine(std::uint64_t size,
                                         const std::optional<std::int64_t>& modified,
                                         std::size_t index, const SiteMapName& name,
                                         SiteOutput& site) const;
  // Reads the earlier record of the maps' stamps in `folder`, for the maps
  // of `wanted`; none is none recorded. Fails, the record named first, when
  // it is there but cannot be read, or is not as a run writes it.
  Expected<> readStamps(ToolPlatform& platform, const std::string& folder,
                        const std::unordered_map<std::string, std::size_t>& wanted);
};

}  // namespace keldorscan::keldormap
