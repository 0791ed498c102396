#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/model/MapFindings.hpp"
#include "keldormap/picture/MapPicturePng.hpp"
#include "platform/SiteOutput.hpp"

namespace keldorscan::keldormap {

// A map as the site names it.
struct CatalogEntry {
  std::string name;  // below its operand (MapInput::name)
  std::string stem;  // its folder's name in the "maps" folder, from mapPageStem
  SiteSettings site;
  // The folder that tells it from another map of the same name; empty when
  // none has its name.
  std::string folder;
};

// What one map's picture takes from a pass of its decoder, which other
// sinks share (FanOutSink): the page's lists come from the pass's
// MapFindings, the ones the info object keeps.
class CatalogMapSink final : public MapSink {
 public:
  // The parts of a pass this sink needs, besides MapFindings::kParts.
  static constexpr unsigned kParts = PictureSink::kParts;

  explicit CatalogMapSink(const CatalogEntry& entry) : entry_(entry) {}
  void section(const SectionSpan& section) override { picture_.section(section); }
  void tileMap(const TileMapStart& start) override { picture_.tileMap(start); }
  void tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) override {
    picture_.tileRow(row, tiles);
  }
  void unit(const UnitRecordFields& record) override {
    picture_.unit(record);
    units_.add(record);
  }

  // After the pass that gave `facts` and fed `findings`: writes the map's
  // page and its picture into its folder (mapFiles, which the caller made;
  // no picture for a map without a size and a tile map): whether the map
  // has a picture in the site, or why a file of it could not be written.
  // The page links the map's download and, with SiteSettings::mapJson, its
  // info object, which the caller writes.
  Expected<bool> write(const MapFacts& facts, const MapFindings& findings, MapDecoder& decoder,
                       SiteOutput& output);

 private:
  CatalogEntry entry_;
  PictureSink picture_;
  UnitTally units_;
};

// Reads one map through its decoder, in one pass, and writes its files as
// CatalogMapSink::write does.
Expected<bool> catalogMap(const CatalogEntry& entry, MapDecoder& decoder, SiteOutput& output);

// The scale of a map's picture: the most pixels per tile (1 to 16) that keep
// the longer side within `side` pixels, and at least 1. The site's picture
// keeps within kPictureSide: its page shows it twice as large, pixel for
// pixel (a 128 x 128 map at 2 pixels a tile, shown at 4), linked to the
// file, and the index shows it as the thumbnail. One image per map, of a quarter of the pixels
// of `keldormap picture`'s default, keeps the making of a catalog within a
// few times the reading of its maps: the compression of the image is most of
// a map's cost.
inline constexpr unsigned kPictureSide = 256;
unsigned pictureScale(std::uint32_t rows, std::uint32_t columns, unsigned side);

}  // namespace keldorscan::keldormap
