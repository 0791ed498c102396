#pragma once

#include <string_view>

namespace keldorscan::keldormap {

// The site's stylesheet, script and icon, as in src/keldormap/catalog/site/, carried by the
// program.
extern const std::string_view kCatalogStylesheet;
extern const std::string_view kCatalogScript;
extern const std::string_view kSiteIcon;

}  // namespace keldorscan::keldormap
