/*
 * Sets up the grid of tiles a picture is drawn from and places units on it. A unit's type decides
 * whether it becomes a mark or an ordinary unit, and the two are stored apart, so one tile can
 * hold both.
 */
#include "keldormap/picture/PictureCanvas.hpp"

#include <algorithm>

#include "format/MapFormat.hpp"
#include "keldormap/picture/PicturePalette.hpp"

namespace keldorscan::keldormap {

namespace {

PictureCanvas::Mark markOf(std::uint8_t type) {
  switch (type) {
    case kHumanStartLocationType:
    case kOrcStartLocationType:
      return PictureCanvas::Mark::kStartLocation;
    case kGoldMineType:
      return PictureCanvas::Mark::kGoldMine;
    case kOilPatchType:
      return PictureCanvas::Mark::kOilPatch;
    default:
      return PictureCanvas::Mark::kNone;
  }
}

}  // namespace

PictureCanvas::PictureCanvas(std::uint16_t mapRows, std::uint16_t mapColumns)
    : mapRows_(mapRows),
      mapColumns_(mapColumns),
      rows_(std::min<std::uint32_t>(mapRows, kMaxSide)),
      columns_(std::min<std::uint32_t>(mapColumns, kMaxSide)),
      tiles_(static_cast<std::size_t>(rows_) * columns_) {}

void PictureCanvas::addUnit(std::uint16_t x, std::uint16_t y, std::uint8_t type,
                            std::uint8_t owner) {
  // Checked against the whole map, while the next test uses the drawn part: on a 600 x 600 map, x
  // = 600 is counted as outside, but x = 550 is just dropped.
  if (y >= mapRows_ || x >= mapColumns_) {
    ++unitsOutside_;
    return;
  }
  if (y >= rows_ || x >= columns_) return;
  Tile& tile = tiles_[index(y, x)];
  const Mark mark = markOf(type);
  if (mark == Mark::kNone) {
    tile.unit = palette::ownerSlot(owner);
  } else {
    tile.mark = mark;
    tile.markOwner = palette::ownerSlot(owner);
  }
}

}  // namespace keldorscan::keldormap
