#include <array>
#include <charconv>
#include <optional>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/picture/MapPicturePng.hpp"
#include "keldormap/picture/PictureCanvas.hpp"
#include "keldormap/picture/PictureRenderer.hpp"

namespace keldorscan::keldormap {

namespace {

using keldormap::MapPictureOutcome;
using keldormap::PictureStyle;

constexpr std::array kPictureOptions{
    OptionEntry{"scale", 's', "N", "draw each tile as N x N pixels, 1 to 16 (default 4)"},
    OptionEntry{"no-units", 0, "", "draw the terrain only"},
    OptionEntry{"output", 'o', "FILE", "write to FILE (- for standard output), not NAME.png"},
    OptionEntry{"legend", 0, "", "draw what the colours mean instead of a map (with -o)"},
};

std::optional<unsigned> parseScale(const std::string& text) {
  unsigned scale = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
  if (error != std::errc() || end != text.data() + text.size() || scale < PictureStyle::kMinScale ||
      scale > PictureStyle::kMaxScale) {
    return std::nullopt;
  }
  return scale;
}

// The picture's name beside the map: the map's file name with its
// extension replaced by .png ("maps/forest.pud" gives "maps/forest.png"),
// or with .png added when it has none (a leading dot starts no extension).
std::string nameBesideMap(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > nameStart) return path.substr(0, dot) + ".png";
  return path + ".png";
}

// The image is binary: written to a terminal, by whatever name, it would
// show as noise and could hold escape sequences.
constexpr std::string_view kNoTerminal =
    "a PNG image is not written to a terminal: name a file with -o, or redirect standard output";

int runLegend(Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  if (!arguments.operands().empty()) {
    return invocation.usageError("--legend draws no map: give no MAP");
  }
  const std::optional<std::string> name = arguments.value("output");
  if (!name)
    return invocation.usageError("--legend needs -o FILE.png, or -o - for standard output");
  CommandOutput output;
  if (const int status = output.open(invocation); status != kExitSound) return status;
  if (output.isTerminal()) return invocation.usageError(kNoTerminal);
  Output& out = output.output();
  const keldormap::PngFailure failure = keldormap::writeLegendPng(out);
  // A failed write is named by the commit; the encoder's own failure here.
  if (!failure.encoder.empty()) invocation.error("the legend: " + failure.encoder);
  if (!output.commit(invocation) || failure.failed()) return kExitTrouble;
  return kExitSound;
}

int runPicture(Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  if (arguments.has("legend")) return runLegend(invocation);
  const std::vector<std::string>& operands = arguments.operands();
  if (operands.size() != 1) {
    return invocation.usageError(operands.empty() ? "no map named: give one MAP, or -"
                                                  : "one map at a time: give one MAP");
  }
  PictureStyle style{.units = !arguments.has("no-units")};
  if (const auto value = arguments.value("scale")) {
    const auto scale = parseScale(*value);
    if (!scale) {
      return invocation.usageError("--scale needs a number from 1 to 16, not '" +
                                   printableText(*value) + "'");
    }
    style.scale = *scale;
  }

  const std::string& path = operands.front();
  const std::string shown = printableText(path);
  const std::optional<std::string> named = arguments.value("output");
  std::string outputName;
  if (named) {
    outputName = *named;
  } else if (path == "-") {
    return invocation.usageError(
        "a map from standard input has no name to put the picture beside: give -o FILE.png, or "
        "-o - for standard output");
  } else {
    outputName = nameBesideMap(path);
  }
  // A map named NAME.png, or an -o that names the map, would be replaced by
  // its own picture.
  if (path != "-" && outputName != "-" && invocation.platform.sameFile(path, outputName)) {
    return invocation.usageError(shown +
                                 ": the picture would replace the map itself: give -o "
                                 "another FILE");
  }

  OpenedMap map = openMapOperand(invocation.platform, path);
  if (!map.file) {
    invocation.error(shown + ": " + map.error);
    return kExitTrouble;
  }
  CommandOutput output;
  if (const int status = output.open(invocation, outputName); status != kExitSound) {
    return status;
  }
  if (output.isTerminal()) return invocation.usageError(kNoTerminal);
  Output& out = output.output();

  MapDecoder decoder(*map.file, map.size);
  const MapPictureOutcome outcome = keldormap::writeMapPicturePng(decoder, style, out);
  map.file->close();

  // What the map holds, whatever became of the image.
  if (outcome.facts.problems > 0) {
    invocation.error(shown + ": " + problemCount(outcome.facts.problems) +
                     " (keldormap info names them)");
  }
  const std::optional<MapDimensions>& size = outcome.facts.size;
  switch (outcome.result) {
    case MapPictureOutcome::Result::kNoSize:
      // Without a commit the output is left as it was: no image, no file.
      invocation.error(shown +
                       (size ? ": the map is " + std::to_string(size->rows) + " x " +
                                   std::to_string(size->columns) + " tiles: no picture to draw"
                             : ": no map size (no \"DIM \" section): no picture to draw"));
      return kExitTrouble;
    case MapPictureOutcome::Result::kNoTileMap:
      invocation.error(shown + ": no tile map (no \"MTXM\" section): no picture to draw");
      return kExitTrouble;
    case MapPictureOutcome::Result::kWriteFailed:
      if (!outcome.failure.encoder.empty())
        invocation.error(shown + ": " + outcome.failure.encoder);
      output.commit(invocation);  // names the failed write, and keeps the old file
      return kExitTrouble;
    case MapPictureOutcome::Result::kWritten:
      break;
  }
  if (outcome.cut) {
    invocation.error(shown + ": the map is " + std::to_string(size->rows) + " x " +
                     std::to_string(size->columns) + " tiles; the picture shows its first " +
                     std::to_string(outcome.drawn.rows) + " rows and " +
                     std::to_string(outcome.drawn.columns) + " columns");
  }
  if (outcome.unitsOutside > 0) {
    invocation.error(shown + ": " + std::to_string(outcome.unitsOutside) +
                     (outcome.unitsOutside == 1 ? " unit" : " units") +
                     " outside the map, not drawn");
  }
  if (!output.commit(invocation)) return kExitTrouble;
  return outcome.problems() > 0 ? kExitTrouble : kExitSound;
}

}  // namespace

const CommandEntry kPictureCommand{
    .name = "picture",
    .operands = "[OPTIONS] MAP",
    .summary = "draw the terrain and the units of one map as a PNG image",
    .description =
        "Draws MAP as an indexed-colour PNG image: one square of N x N pixels per\n"
        "tile, rows from the top, in the colour of the tile's class; tiles the file\n"
        "does not hold as a dark checkerboard; each unit as a square in its\n"
        "player's colour, start locations as rings, gold mines as diamonds, oil\n"
        "patches as discs. At most 512 x 512 tiles are drawn. The image goes to\n"
        "NAME.png beside the map, replaced only when complete. --legend draws\n"
        "what the colours mean. MAP - is standard input (with -o).\n",
    .options = kPictureOptions,
    .run = runPicture,
};

}  // namespace keldorscan::keldormap
