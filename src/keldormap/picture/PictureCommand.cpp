#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/cli/OrderedJobs.hpp"
#include "keldormap/cli/PathLists.hpp"
#include "keldormap/cli/ProblemLine.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "keldormap/picture/MapPicturePng.hpp"
#include "keldormap/picture/PictureCanvas.hpp"
#include "keldormap/picture/PictureRenderer.hpp"

namespace keldorscan::keldormap {

namespace {

using keldormap::MapCanvas;
using keldormap::PictureStyle;

constexpr std::array kPictureOptions{
    OptionEntry{"scale", 's', "N", "draw each tile as N x N pixels, 1 to 16 (default 4)"},
    OptionEntry{"no-units", 0, "", "draw the terrain only"},
    OptionEntry{"output", 'o', "FILE", "write one map's picture to FILE (- for standard output)"},
    OptionEntry{"out-dir", 0, "DIR", "write the pictures into DIR, under their maps' names"},
    OptionEntry{"recursive", 'r', "", "walk directories for files named *.pud, in any case"},
    kFollowOption,
    kVerboseOption,
    OptionEntry{"jobs", 'j', "N", "draw N maps at a time (default: the usable processors)"},
    OptionEntry{"legend", 0, "", "draw what the colours mean instead of a map (with -o)"},
    kFilesFromOption,
    kFiles0FromOption,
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
  if (Expected<> opened = output.open(invocation); !opened) {
    return invocation.giveUp(opened.error());
  }
  if (output.isTerminal()) return invocation.usageError(kNoTerminal);
  Output& out = output.output();
  const Expected<> drawn = keldormap::writeLegendPng(out);
  // A failed write is named by the commit; the encoder's own failure here,
  // and the part of an image it made is not kept.
  if (!drawn && !drawn.error().text.empty()) {
    invocation.error("the legend: " + drawn.error().text);
    return kExitTrouble;
  }
  if (Expected<> committed = output.commit(); !committed) {
    return invocation.giveUp(committed.error());
  }
  if (!drawn) return kExitTrouble;
  return kExitSound;
}

// The style the options ask for, or their bad usage.
Expected<PictureStyle> pictureStyle(const Invocation& invocation) {
  PictureStyle style{.units = !invocation.arguments.has("no-units")};
  if (const auto value = invocation.arguments.value("scale")) {
    const auto scale = parseScale(*value);
    if (!scale) {
      return badUsage("--scale needs a number from 1 to 16, not '" + printableText(*value) + "'");
    }
    style.scale = *scale;
  }
  return style;
}

// A picture to make: the map, and where its image goes (a file, or "-" for
// standard output), or why it cannot be made when that is known before the
// map is read.
struct PictureJob {
  const MapInput* map = nullptr;
  Expected<std::string> picture;
};

// The file name of `path` with its extension replaced by .png, in `folder`.
std::string nameInFolder(const std::string& folder, const std::string& path,
                         std::set<std::string>& taken) {
  const std::size_t slash = path.rfind('/');
  const std::string picture =
      nameBesideMap(path.substr(slash == std::string::npos ? 0 : slash + 1));
  const std::string stem = picture.substr(0, picture.size() - 4);
  std::string name = stem;
  for (unsigned again = 2; !taken.insert(name).second; ++again) {
    name = stem + "-" + std::to_string(again);
  }
  return (folder.ends_with('/') ? folder : folder + "/") + name + ".png";
}

// Where each map's picture goes: -o's file, into --out-dir under the map's
// name (told apart by a count, as the catalog's pages are), or beside the
// map. Two maps whose pictures beside them would have one name (a.pud and
// a.PUD) get the second refused: one picture of the run never silently
// replaces another.
std::vector<PictureJob> pictureJobs(const Invocation& invocation,
                                    const std::vector<MapInput>& maps) {
  const std::optional<std::string> output = invocation.arguments.value("output");
  const std::optional<std::string> folder = invocation.arguments.value("out-dir");
  std::vector<PictureJob> jobs;
  jobs.reserve(maps.size());
  std::set<std::string> taken;
  std::map<std::string, const std::string*> beside;
  for (const MapInput& map : maps) {
    PictureJob job{&map, {}};
    if (output) {
      job.picture = *output;
    } else if (folder) {
      job.picture = nameInFolder(*folder, map.path, taken);
    } else {
      const std::string picture = nameBesideMap(map.path);
      job.picture = picture;
      const auto [first, isNew] = beside.emplace(picture, &map.path);
      if (!isNew && *first->second != map.path) {
        job.picture = failWith(printableText(picture) + " is the picture of " +
                               printableText(*first->second) + " too: give --out-dir DIR");
      }
    }
    if (map.error) job.picture = failWith(*map.error);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// The bad usage of a run of many maps, if any.
Expected<> checkPictureUsage(const Invocation& invocation, const std::vector<PictureJob>& jobs) {
  const ParsedArguments& arguments = invocation.arguments;
  if (arguments.has("output") && arguments.has("out-dir")) {
    return badUsage("-o names one picture and --out-dir a folder: give one of them");
  }
  if (arguments.has("output") && jobs.size() != 1) {
    return badUsage("-o names one picture: give one MAP, or --out-dir DIR for many");
  }
  for (const PictureJob& job : jobs) {
    if (job.map->standardInput && !arguments.has("output")) {
      return badUsage(
          "a map from standard input has no name to put the picture beside: give -o "
          "FILE.png, or -o - for standard output");
    }
  }
  return {};
}

// The error lines of a map whose picture was drawn, or not, and its
// image written (`written`, when it was drawn); its status: a map that
// gives no picture has problems for this command. Under --quiet only
// trouble is told.
int tellOutcome(const Invocation& invocation, const MapCanvas& drawing, const Expected<>& written,
                const std::string& shown, const FirstProblem& first, JobOutput& out) {
  const MapFacts& facts = drawing.facts;
  const int mapped = mapStatus(facts);
  const int undrawn = std::max(kExitProblems, mapped);
  const bool told = invocation.shows(mapped);
  if (facts.problems > 0 && told) {
    out.errorLine("keldormap: " + shown + ": " + first.line(facts.problems));
  }
  if (!drawing.canvas) {
    if (invocation.shows(undrawn)) {
      out.errorLine("keldormap: " + shown + ": " + drawing.canvas.error().text);
    }
    return undrawn;
  }
  if (!written) {
    if (!written.error().text.empty()) {
      out.errorLine("keldormap: " + shown + ": " + written.error().text);
    }
    return kExitTrouble;
  }
  // A note, not trouble: quiet leaves it out too.
  const PictureCanvas& canvas = *drawing.canvas;
  if (canvas.isCut() && invocation.shows(kExitProblems)) {
    out.errorLine("keldormap: " + shown + ": the map is " + std::to_string(facts.size->rows) +
                  " x " + std::to_string(facts.size->columns) +
                  " tiles; the picture shows its first " + std::to_string(canvas.rows()) +
                  " rows and " + std::to_string(canvas.columns()) + " columns");
  }
  if (const std::uint64_t outside = canvas.unitsOutside(); outside > 0 && told) {
    out.errorLine("keldormap: " + shown + ": " + std::to_string(outside) +
                  (outside == 1 ? " unit" : " units") + " outside the map, not drawn");
  }
  return mapped;
}

// One map's picture, with its error lines in the map's turn; its status.
int drawPicture(const Invocation& invocation, const PictureJob& job, const PictureStyle& style,
                Output* named, JobOutput& out) {
  const std::string shown = printableText(job.map->path);
  if (!job.picture) {
    out.errorLine(mapErrorLine(job.map->path, printableText(job.picture.error().text)));
    return kExitTrouble;
  }
  const std::string& pictureName = *job.picture;
  ToolPlatform& platform = invocation.platform;
  Expected<OpenedMap> opened = openMapInput(platform, *job.map);
  if (!opened) {
    out.errorLine(mapErrorLine(job.map->path, opened.error().text));
    return kExitTrouble;
  }
  OpenedMap& map = *opened;
  // -o's output is opened before the jobs start; a name the program gives
  // is never followed nor opened as a device.
  std::unique_ptr<Output> file;
  if (named == nullptr) {
    Expected<std::unique_ptr<Output>> made =
        platform.createOutputFile(pictureName, OutputNaming::kByProgram);
    if (!made) {
      out.errorLine("keldormap: " + printableText(made.error().text));
      return kExitTrouble;
    }
    file = std::move(*made);
  }
  Output& picture = file ? *file : *named;
  // Memory running out leaves the output as it was, uncommitted.
  std::optional<MapDecoder> decoder;
  FirstProblem first;
  std::optional<MapCanvas> drawing;
  Expected<> written;
  try {
    decoder.emplace(*map.file, map.size);
    drawing = keldormap::drawMapPicture(
        *decoder, [&first](const MapProblem& problem) { first.see(problem); });
    // Nothing reaches the output unless there is an image to draw.
    if (drawing->canvas) written = keldormap::writePicturePng(*drawing->canvas, style, picture);
  } catch (const std::bad_alloc&) {
    out.errorLine("keldormap: " + shown + ": " + std::string(kOutOfMemory));
    return kExitTrouble;
  }
  map.file->close();
  int status = tellOutcome(invocation, *drawing, written, shown, first, out);
  if (decoder->fileChanged()) {
    if (invocation.shows(kExitProblems)) {
      out.errorLine("keldormap: " + shown + ": " + std::string(kFileChanged));
    }
    status = std::max(status, kExitProblems);
  }
  // Without a commit the output is left as it was: no image, no file. A
  // write that failed is named by the commit; an image the encoder could
  // not finish is not committed.
  if (drawing->canvas && (written || written.error().text.empty()) && !picture.commit()) {
    // A reader that has gone needs no message.
    if (const std::string reason = picture.failure(); !reason.empty()) {
      out.errorLine(
          "keldormap: " +
          (pictureName == "-" ? std::string("standard output") : printableText(pictureName)) +
          ": " + reason);
    }
    status = kExitTrouble;
  }
  return status;
}

int runPicture(Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  if (arguments.has("legend")) return runLegend(invocation);
  if (!namesMaps(arguments)) return invocation.usageError("no map named: give a MAP, or -");
  if (standardInputReads(arguments) > 1) {
    return invocation.usageError("standard input (-) can be read only once");
  }
  const Expected<PictureStyle> style = pictureStyle(invocation);
  if (!style) return invocation.giveUp(style.error());
  const Expected<unsigned> workers = jobsOption(invocation);
  if (!workers) return invocation.giveUp(workers.error());
  if (const auto folder = arguments.value("out-dir");
      folder && invocation.platform.pathKind(*folder) != PathKind::kDirectory) {
    invocation.error(printableText(*folder) + ": no such folder: --out-dir names one that exists");
    return kExitTrouble;
  }

  const Expected<std::vector<MapInput>> maps =
      collectMapInputs(invocation, arguments.has("recursive"));
  if (!maps) return invocation.giveUp(maps.error());
  const std::vector<PictureJob> jobs = pictureJobs(invocation, *maps);
  if (Expected<> usable = checkPictureUsage(invocation, jobs); !usable) {
    return invocation.giveUp(usable.error());
  }
  // A map named NAME.png, or an -o that names a map, would be replaced by a
  // picture.
  std::vector<std::string> pictures;
  pictures.reserve(jobs.size());
  for (const PictureJob& job : jobs) {
    if (job.picture) pictures.push_back(*job.picture);
  }
  if (Expected<> kept = refuseWritingIntoInputs(invocation, *maps, pictures); !kept) {
    return invocation.giveUp(kept.error());
  }

  CommandOutput named;
  if (arguments.has("output")) {
    if (Expected<> opened = named.open(invocation); !opened) {
      return invocation.giveUp(opened.error());
    }
    if (named.isTerminal()) return invocation.usageError(kNoTerminal);
  }

  RunStatus status;
  const JobSinks sinks{
      .output = invocation.platform.standardOutput(),
      .errors = [&](std::string_view text) { invocation.platform.writeError(text); },
      .jobFailed = [&] { status.meet(kExitTrouble); },
      // Each picture is committed on its job's thread.
      .beforeThreads = [&] { invocation.platform.startingThreads(); }};
  // The pictures go to their own files; the run's ordered output carries
  // only the maps' error lines.
  constexpr std::size_t kHoldLimit = std::size_t{1} << 16;
  runJobsInOrder(
      jobs.size(), jobsFor(invocation, *workers, jobs.size()), sinks, kHoldLimit,
      [&](std::size_t job, JobOutput& out) {
        status.meet(drawPicture(invocation, jobs[job], *style,
                                arguments.has("output") ? &named.output() : nullptr, out));
      });
  return status.status();
}

}  // namespace

const CommandEntry kPictureCommand{
    .name = "picture",
    .operands = "[OPTIONS] MAP...",
    .summary = "draw the terrain and the units of maps as PNG images",
    .description =
        "Draws each MAP as an indexed-colour PNG image: one square of N x N pixels\n"
        "per tile, rows from the top, in the colour of the tile's class; tiles the\n"
        "file does not hold as a dark checkerboard; each unit as a square in its\n"
        "player's colour, start locations as rings, gold mines as diamonds, oil\n"
        "patches as discs. At most 512 x 512 tiles are drawn. Each image goes to\n"
        "NAME.png beside its map, or into the --out-dir folder, replaced only\n"
        "when complete. --legend draws what the colours mean. MAP - is standard\n"
        "input (with -o).\n",
    .options = kPictureOptions,
    .run = runPicture,
};

}  // namespace keldorscan::keldormap
