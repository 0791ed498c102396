#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/CatalogLine.hpp"
#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "platform/MapFile.hpp"
#include "platform/SiteOutput.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// The site a run is about to replace, as far as its maps' files can be taken
// into the new one unchanged. A map's files are taken only when the earlier
// site was made by the same program version with the same title, and holds
// the map under the same name in the same folder, every file of it there,
// with a download where the new site has them, and with the same bytes by
// their SHA-256 (its line of the earlier catalog.json, found by its page's
// address, gives that and its row).
class EarlierSite {
 public:
  // The site in `folder` (an earlier run's -o); one that offers nothing when
  // there is none, or it was made otherwise than `settings` say.
  EarlierSite(ToolPlatform& platform, const std::string& folder, const SiteSettings& settings);

  // What the earlier site holds of the map `map` that `decoder`
  // reads (with its digest, MapDecoder::digestWith), named `name` with its
  // files as `stem`, as `site` finds it in the site it replaces; empty when
  // the map must be made anew. The map's digest is made here, before any
  // pass, when the earlier site has the map.
  std::optional<CatalogLine> find(MapDecoder& decoder, const OpenedMap& map,
                                  const std::string& name, const std::string& stem,
                                  SiteOutput& site) const;

 private:
  bool downloads_ = true;
  bool mapJson_ = false;
  bool usable_ = false;
  std::unique_ptr<char[]> catalog_;  // the earlier catalog.json
  // Its lines by their page's address.
  std::unordered_map<std::string_view, std::string_view> lines_;
};

}  // namespace keldorscan::keldormap
