#pragma once

#include <cstdint>
#include <string>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "platform/SiteOutput.hpp"

namespace keldorscan::keldormap {

// The outcome of putting one map into the catalog.
struct CatalogMapOutcome {
  CatalogRow row;  // the map's row of the index
  // Why a file of the map's could not be written; empty when all were.
  std::string outputFailure;
};

// Reads one map through its decoder and writes its page and picture into
// the site's "maps" folder as `stem`.html and `stem`.png (no picture for a
// map without a size and a tile map). `path` is the map as named.
CatalogMapOutcome catalogMap(const std::string& path, const std::string& stem, MapDecoder& decoder,
                             SiteOutput& output);

// The scale of a map's picture: the most pixels per tile (1 to 16) that keep
// the longer side within `side` pixels, and at least 1. The site's picture
// keeps within kPictureSide: its page shows it twice as large, pixel for
// pixel (a 128 x 128 map at 2 pixels a tile, shown at 4), and the index
// shows it as the thumbnail. One image per map, of a quarter of the pixels
// of `keldormap picture`'s default, keeps the making of a catalog within a
// few times the reading of its maps: the compression of the image is most of
// a map's cost.
inline constexpr unsigned kPictureSide = 256;
unsigned pictureScale(std::uint32_t rows, std::uint32_t columns, unsigned side);

}  // namespace keldorscan::keldormap
