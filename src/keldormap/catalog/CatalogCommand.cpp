#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "keldormap/catalog/CatalogMap.hpp"
#include "keldormap/catalog/CatalogProgress.hpp"
#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/SiteFiles.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/catalog/site/SitePaths.hpp"
#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/cli/OrderedJobs.hpp"
#include "keldormap/cli/PathLists.hpp"
#include "keldormap/info/InfoJson.hpp"

namespace keldorscan::keldormap {

namespace {

using keldormap::CatalogProgress;
using keldormap::CatalogRow;

constexpr std::array kCatalogOptions{
    OptionEntry{"output", 'o', "DIR", "the site's folder (needed), replaced only when complete"},
    OptionEntry{"recursive", 'r', "", "walk directories for files named *.pud, in any case"},
    OptionEntry{"jobs", 'j', "N", "read N maps at a time (default: the usable processors)"},
    kFilesFromOption,
    kFiles0FromOption,
};

// Bytes of catalog.json a map may hold while an earlier map is still being
// written.
constexpr std::size_t kHoldLimit = std::size_t{1} << 20;

// The name of each map's files in the site: from its path, and told apart
// by a count in the rare case that two paths give the same.
std::vector<std::string> pageStems(const std::vector<MapInput>& inputs) {
  std::vector<std::string> stems;
  stems.reserve(inputs.size());
  std::set<std::string> taken;
  for (const MapInput& input : inputs) {
    std::string stem = keldormap::mapPageStem(input.path);
    for (unsigned again = 2; !taken.insert(stem).second; ++again) {
      stem = keldormap::mapPageStem(input.path) + "-" + std::to_string(again);
    }
    stems.push_back(std::move(stem));
  }
  return stems;
}

// The error output of a run: on a terminal, a progress line kept apart from
// the messages, which appear above it.
class CatalogErrors {
 public:
  CatalogErrors(ToolPlatform& platform, std::size_t total)
      : platform_(platform),
        progress_(total, [&platform](std::string_view text) { platform.writeError(text); }),
        shown_(platform.errorOutputIsTerminal()) {}

  void write(std::string_view lines) {
    if (!shown_) {
      platform_.writeError(lines);
      return;
    }
    const std::lock_guard lock(mutex_);
    progress_.message(lines);
  }
  void mapDone() {
    if (!shown_) return;
    const std::lock_guard lock(mutex_);
    progress_.mapDone();
  }
  void finish() {
    if (!shown_) return;
    const std::lock_guard lock(mutex_);
    progress_.finish();
  }

 private:
  ToolPlatform& platform_;
  std::mutex mutex_;
  CatalogProgress progress_;
  bool shown_;
};

// One map: its object in catalog.json, its page and pictures, its row of
// the index, and a line on the error output when it could not be read
// whole. False when it could not, or a file of it could not be written.
bool catalogInput(const Invocation& invocation, const MapInput& input, const std::string& stem,
                  SiteOutput& site, JobOutput& out, CatalogRow& row) {
  const std::string shown = printableText(input.path);
  row.path = input.path;
  row.stem = stem;
  std::optional<OpenedMap> map;
  if (!input.error) {
    map = openMapInput(invocation.platform, input);
  }
  const std::string error = input.error ? *input.error : map->error;
  if (!map || !map->file) {
    writeInfoError(out, input.path, error, JsonLayout::kLine);
    out.errorLine("keldormap: " + shown + ": " + error);
    row.error = error;
    return false;
  }
  MapDecoder decoder(*map->file, map->size);
  const InfoOutcome info = writeInfoObject(out, input.path, decoder, JsonLayout::kLine);
  if (!info.written) {
    // catalog.json could not be written: the run fails, and says so once.
    map->file->close();
    return false;
  }
  const MapFacts& facts = info.facts;
  keldormap::CatalogMapOutcome outcome = keldormap::catalogMap(input.path, stem, decoder, site);
  map->file->close();
  row = std::move(outcome.row);
  if (!outcome.outputFailure.empty()) {
    out.errorLine("keldormap: " + printableText(outcome.outputFailure));
    return false;
  }
  if (facts.complete()) return true;
  out.errorLine("keldormap: " + shown + ": " + problemCount(facts.problems) + " (see its page)");
  return false;
}

int runCatalog(Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  const std::optional<std::string> folder = arguments.value("output");
  if (!folder || folder->empty()) {
    return invocation.usageError("no site folder named: give -o DIR");
  }
  if (!namesMaps(arguments)) {
    return invocation.usageError("no map named: give a PATH");
  }
  for (const std::string& operand : arguments.operands()) {
    if (operand == "-") {
      return invocation.usageError("a catalog lists files: standard input (-) has no name");
    }
  }
  if (standardInputReads(arguments) > 1) {
    return invocation.usageError("standard input (-) can be read only once");
  }
  const std::optional<unsigned> jobs = jobsOption(invocation);
  if (!jobs) return kExitUsage;

  const std::optional<std::vector<MapInput>> collected =
      collectMapInputs(invocation, arguments.has("recursive"));
  if (!collected) return kExitTrouble;
  const std::vector<MapInput>& inputs = *collected;
  std::string reason;
  std::unique_ptr<SiteOutput> site = invocation.platform.createSite(*folder, reason);
  if (!site) {
    invocation.error(printableText(reason));
    return kExitTrouble;
  }
  std::unique_ptr<Output> catalog;
  if (site->makeFolder("maps", reason)) {
    catalog = site->createFile("catalog.json", reason);
  }
  if (!catalog) {
    invocation.error(printableText(reason));
    return kExitTrouble;
  }

  const std::vector<std::string> stems = pageStems(inputs);
  std::vector<CatalogRow> rows(inputs.size());
  std::atomic<bool> trouble = false;
  CatalogErrors errors(invocation.platform, inputs.size());
  const bool written = runJobsInOrder(
      inputs.size(), *jobs, *catalog, [&errors](std::string_view text) { errors.write(text); },
      kHoldLimit,
      [&](std::size_t job, JobOutput& out) {
        if (!catalogInput(invocation, inputs[job], stems[job], *site, out, rows[job])) {
          trouble = true;
        }
        errors.mapDone();
      });
  errors.finish();
  if (!written || !catalog->commit()) {
    invocation.error(printableText(*folder + "/catalog.json: " + catalog->failure()));
    return kExitTrouble;
  }
  if (!site->writeFile("index.html", keldormap::indexPage(rows), reason) ||
      !site->writeFile(keldormap::kStylesheetName, keldormap::kCatalogStylesheet, reason) ||
      !site->writeFile(keldormap::kScriptName, keldormap::kCatalogScript, reason) ||
      !site->commit(reason)) {
    invocation.error(printableText(reason));
    return kExitTrouble;
  }
  return trouble ? kExitTrouble : kExitSound;
}

}  // namespace

const CommandEntry kCatalogCommand{
    .name = "catalog",
    .operands = "[-r] [-j N] -o DIR PATH...",
    .summary = "make a static web site of maps, with a page and a picture for each",
    .description =
        "Writes a site into DIR that works from disk or any web server, with no\n"
        "network: index.html, a table of every map that sorts by a click on a\n"
        "heading and filters by name or description; a page and a picture for\n"
        "each map in maps/; catalog.json, the maps' info objects as JSON\n"
        "Lines; and its one stylesheet and script. The new site takes DIR's\n"
        "place only when it is complete; DIR must be new, empty or an earlier\n"
        "catalog. On a terminal the error output shows the progress.\n",
    .options = kCatalogOptions,
    .run = runCatalog,
};

}  // namespace keldorscan::keldormap
