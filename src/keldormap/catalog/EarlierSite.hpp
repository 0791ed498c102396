#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "platform/MapFile.hpp"
#include "platform/SiteOutput.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// A map's files in the site a run replaces that the new site may take as
// they are: its line of catalog.json, its row of the index, and whether it
// has a picture.
struct ReusableMap {
  std::string line;  // the object and its line end
  CatalogRow row;
  bool picture = false;
};

// The site a run is about to replace, as far as its maps' files can be taken
// into the new one unchanged. A map's files are taken only when the earlier
// site was made by the same program version with the same title, and holds
// the map under the same name and page, with a download where the new site
// has them, and with the same bytes by their SHA-256 (its line of the
// earlier catalog.json, read once, gives that and its row).
class EarlierSite {
 public:
  // The site in `folder` (an earlier run's -o); one that offers nothing when
  // there is none, or it was made otherwise than `settings` say. Up to
  // `jobs` threads at a time read its catalog.json.
  EarlierSite(ToolPlatform& platform, const std::string& folder, const SiteSettings& settings,
              unsigned jobs);

  // What the earlier site holds of the map `map` that `decoder`
  // reads (with its digest, MapDecoder::digestWith), named `name` with its
  // files as `stem`, as `site` finds it in the site it replaces; empty when
  // the map must be made anew. The map's digest is made here, before any
  // pass, when the earlier site has the map.
  std::optional<ReusableMap> find(MapDecoder& decoder, const OpenedMap& map,
                                  const std::string& name, const std::string& stem,
                                  SiteOutput& site) const;

 private:
  bool downloads_ = true;
  bool usable_ = false;
  std::unique_ptr<char[]> catalog_;  // the earlier catalog.json
  // Its lines by the path each begins with.
  std::unordered_map<std::string, std::string_view> lines_;
};

// The row of the index that a map's info object gives, as catalogMap would
// have made it from the map, named by the object's path; empty when the
// text is not such an object. The picture's size follows from the map's
// size, when it has a picture.
// Its "sha256" goes to `sha256` and its "modified" to `modified` where they
// are given.
std::optional<CatalogRow> rowFromInfo(std::string_view info, bool picture,
                                      std::string* sha256 = nullptr,
                                      std::optional<std::string>* modified = nullptr);

}  // namespace keldorscan::keldormap
