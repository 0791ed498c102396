// Draws the picture of a map file held in memory and decodes it back with
// the PNG library's reader. The input is the map file; its size picks the
// style (the scale is 1 + size % 16, and units are drawn when size / 16 is
// even), so that the seeds of the other targets serve here as they are. The picture must decode,
// with exactly the size its canvas says: the map's size cut to 512 tiles each way, times the
// scale; a map without a size or a tile map gives no canvas, with the reason. Large maps are drawn
// at scale 1, so that an input costs the fuzzer milliseconds, not seconds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "keldormap/picture/MapPicturePng.hpp"
#include "support/DecodedPng.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

using keldorscan::keldormap::MapCanvas;
using keldorscan::keldormap::PictureCanvas;

// Pixels above which an input is drawn at scale 1: 256 x 256 tiles at
// scale 4.
constexpr std::uint64_t kLargePicturePixels = 1U << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> map(data, data + size);
  keldorscan::testing::MemoryMapFile file(map);
  keldorscan::MapDecoder decoder(file, map.size());

  keldorscan::keldormap::PictureStyle style{.scale = 1U + static_cast<unsigned>(size % 16),
                                            .units = size / 16 % 2 == 0};
  keldorscan::MapSink nothing;
  const keldorscan::MapFacts facts = decoder.decode(nothing, 0);
  if (facts.size &&
      std::uint64_t{facts.size->rows} * facts.size->columns * style.scale * style.scale >
          kLargePicturePixels) {
    style.scale = 1;
  }

  std::uint64_t problems = 0;
  const MapCanvas drawing = keldorscan::keldormap::drawMapPicture(
      decoder, [&problems](const keldorscan::MapProblem&) { ++problems; });
  if (problems != drawing.facts.problems) std::abort();
  // A map without a size or a tile map has no picture, and says why.
  if (!drawing.canvas) {
    if (drawing.canvas.error().text.empty()) std::abort();
    return 0;
  }
  const PictureCanvas& canvas = *drawing.canvas;
  const keldorscan::MapDimensions& whole = *drawing.facts.size;
  if (canvas.rows() != std::min<unsigned>(whole.rows, 512) ||
      canvas.columns() != std::min<unsigned>(whole.columns, 512) ||
      canvas.isCut() != (whole.rows > 512 || whole.columns > 512)) {
    std::abort();
  }
  keldorscan::testing::ImageSink sink;
  if (!keldorscan::keldormap::writePicturePng(canvas, style, sink)) std::abort();
  const std::vector<std::uint8_t>& png = sink.bytes;
  const keldorscan::testing::DecodedPng image = keldorscan::testing::decodePng(png);
  if (!image.error.empty() || image.width != canvas.columns() * style.scale ||
      image.height != canvas.rows() * style.scale) {
    std::abort();
  }
  return 0;
}
