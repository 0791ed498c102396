/*
 * Makes one map's page and picture out of a single decoding pass. catalogMap fans that pass out to
 * the findings and to the sink, which gathers what the picture and the unit tally need; write may
 * run only once the pass has returned its facts. The picture goes out before the page, since the
 * page is given its scale and pixel size.
 */
#include "keldormap/catalog/CatalogMap.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "format/FanOutSink.hpp"
#include "format/FormatCodes.hpp"
#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "keldormap/picture/MapPicturePng.hpp"
#include "keldormap/picture/PictureRenderer.hpp"

namespace keldorscan::keldormap {

namespace {

// Renders the canvas at `scale` into the site, or fails when it could not
// be made or written. Sets the picture's size in pixels.
Expected<> writePicture(const PictureCanvas& canvas, unsigned scale, const std::string& path,
                        SiteOutput& output, unsigned& width, unsigned& height) {
  StringSink bytes;
  const Expected<> rendering =
      writePicturePng(canvas, PictureStyle{.scale = scale, .units = true}, bytes);
  if (!rendering) {
    // Memory never refuses bytes: the encoder failed.
    return failWith(path + ": " + rendering.error().text);
  }
  if (Expected<> written = output.writeFile(path, bytes.bytes()); !written) return written;
  // Set only after the file is written, so a failure leaves the caller's size as it was.
  width = canvas.columns() * scale;
  height = canvas.rows() * scale;
  return {};
}

}  // namespace

unsigned pictureScale(std::uint32_t rows, std::uint32_t columns, unsigned side) {
  const std::uint32_t longer = std::max({rows, columns, std::uint32_t{1}});
  // For a map of 96 by 64 tiles and a side of 256, 256 / 96 gives 2, a picture of 192 by 128
  // pixels. A map longer than the side divides to 0, which the clamp raises to the least scale.
  return std::clamp<unsigned>(side / longer, PictureStyle::kMinScale, PictureStyle::kMaxScale);
}

Expected<bool> CatalogMapSink::write(const MapFacts& facts, const MapFindings& findings,
                                     MapDecoder& decoder, SiteOutput& output) {
  // Stops the build if the page's limits are raised above what the findings keep.
  static_assert(MapPage::kShownSections <= MapFindings::kKeptFindings &&
                MapPage::kShownProblems <= MapFindings::kKeptFindings);
  MapPage page;
  page.name = entry_.name;
  page.stem = entry_.stem;
  page.folder = entry_.folder;
  page.site = entry_.site;
  page.download = entry_.site.downloads;
  page.facts = facts;
  page.units = &units_;
  page.sections = findings.sections();
  page.problems = findings.problems();
  const MapFiles files = mapFiles(page.name, page.stem);
  // The picture as keldormap picture draws it.
  const MapCanvas drawing = picture_.finish(facts, decoder);
  const Expected<PictureCanvas>& canvas = drawing.canvas;
  // A map that gives no canvas is no failure: its page is still written, and the result is false.
  if (canvas) {
    page.pictureScale = pictureScale(canvas->rows(), canvas->columns(), kPictureSide);
    if (Expected<> drawn = writePicture(*canvas, page.pictureScale, files.picture, output,
                                        page.pictureWidth, page.pictureHeight);
        !drawn) {
      return tl::unexpected(std::move(drawn.error()));
    }
  }
  return output.writeFile(files.page, mapPage(page)).map([&canvas] { return canvas.has_value(); });
}

Expected<bool> catalogMap(const CatalogEntry& entry, MapDecoder& decoder, SiteOutput& output) {
  MapFindings findings;
  CatalogMapSink sink(entry);
  FanOutSink pass({&findings, &sink});
  // One pass feeds both sinks, so it must ask for the parts of each.
  const MapFacts facts = decoder.decode(pass, MapFindings::kParts | CatalogMapSink::kParts);
  return sink.write(facts, findings, decoder, output);
}

}  // namespace keldorscan::keldormap
