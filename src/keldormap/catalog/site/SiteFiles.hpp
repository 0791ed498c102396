#pragma once

#include <string_view>

namespace keldorscan::keldormap {

// The site's stylesheet and script, as in src/keldormap/catalog/site/, carried by the
// program.
extern const std::string_view kCatalogStylesheet;
extern const std::string_view kCatalogScript;

}  // namespace keldorscan::keldormap
