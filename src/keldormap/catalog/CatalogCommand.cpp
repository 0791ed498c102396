#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "format/FanOutSink.hpp"
#include "keldormap/catalog/CatalogLine.hpp"
#include "keldormap/catalog/CatalogMap.hpp"
#include "keldormap/catalog/CatalogProgress.hpp"
#include "keldormap/catalog/EarlierSite.hpp"
#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SiteFiles.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/CommandLine.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/cli/OrderedJobs.hpp"
#include "keldormap/cli/PathLists.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "keldormap/info/Sha256Digest.hpp"
#include "keldormap/picture/PictureRenderer.hpp"
#include "platform/ParallelWork.hpp"
#include "platform/SiteOutput.hpp"

namespace keldorscan::keldormap {

namespace {

using keldormap::CatalogProgress;
using keldormap::CatalogRow;

constexpr std::array kCatalogOptions{
    OptionEntry{"output", 'o', "DIR", "the site's folder (needed), replaced only when complete"},
    OptionEntry{"recursive", 'r', "", "walk directories for files named *.pud, in any case"},
    kFollowOption,
    kVerboseOption,
    OptionEntry{"jobs", 'j', "N", "read N maps at a time (default: the usable processors)"},
    kFilesFromOption,
    kFiles0FromOption,
    OptionEntry{"title", 0, "TEXT", "the site's title (default: Map catalog)"},
    OptionEntry{"no-downloads", 0, "", "leave the copies of the maps out of the site"},
    OptionEntry{"map-json", 0, "", "each map's whole info object as JSON beside its page"},
    OptionEntry{"css", 0, "FILE", "a stylesheet of your own, after the site's"},
    OptionEntry{"header", 0, "FILE", "HTML of your own at the top of every page"},
    OptionEntry{"footer", 0, "FILE", "HTML of your own at the bottom of every page"},
    OptionEntry{"include", 0, "DIR", "copy your files in DIR into the site (about.html, ...)"},
};

// The most bytes of a file of the owner's (--css, --header, --footer).
constexpr std::size_t kOwnerFileBytes = std::size_t{1} << 20;

// Bytes of catalog.json a map may hold while an earlier map is still being
// written.
constexpr std::size_t kHoldLimit = std::size_t{1} << 20;

// The maps a job takes at most.
constexpr std::size_t kMapsAJobAtMost = 8;

// The bytes of a map copied into the site at a time.
constexpr std::size_t kCopyBlock = std::size_t{256} << 10;

// For each map whose name another map has too, the folder it was found in,
// which tells them apart: its path without its name ("." for none); for
// the others nothing.
std::vector<std::string> telling(const std::vector<MapInput>& inputs) {
  std::unordered_map<std::string_view, std::size_t> named;
  for (const MapInput& input : inputs) ++named[input.name];
  std::vector<std::string> folders(inputs.size());
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const MapInput& input = inputs[index];
    if (named[input.name] < 2) continue;
    std::string_view folder = input.path;
    if (folder.ends_with(input.name)) folder.remove_suffix(input.name.size());
    while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
    folders[index] = folder.empty() ? std::string(".") : std::string(folder);
  }
  return folders;
}

// The name of each map's files in the site: from its name, and told apart
// by a count in the rare case that two names give the same (two operands
// holding the same name, say).
std::vector<std::string> pageStems(const std::vector<MapInput>& inputs) {
  std::vector<std::string> stems;
  stems.reserve(inputs.size());
  std::unordered_set<std::string> taken;
  taken.reserve(inputs.size());
  for (const MapInput& input : inputs) {
    std::string stem = keldormap::mapPageStem(input.name);
    for (unsigned again = 2; !taken.insert(stem).second; ++again) {
      stem = keldormap::mapPageStem(input.name) + "-" + std::to_string(again);
    }
    stems.push_back(std::move(stem));
  }
  return stems;
}

// The error output of a run: on a terminal, a progress line kept apart from
// the messages, which appear above it. The ordered jobs call it from one
// thread at a time, a map's messages and then its count once its part of
// catalog.json is out.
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
    progress_.message(lines);
  }
  void mapDone() {
    if (shown_) progress_.mapDone();
  }
  void finish() {
    if (shown_) progress_.finish();
  }

 private:
  ToolPlatform& platform_;
  CatalogProgress progress_;
  bool shown_;
};

// Copies the map's `size` bytes into `out`; fails when it could not be read
// or written whole, the map's `source` or the copy's `copy` named first.
Expected<> copyMapFile(MapFile& file, std::uint64_t size, Output& out, const std::string& source,
                       const std::string& copy) {
  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyBlock)));
  for (std::uint64_t offset = 0; offset < size;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, block.size()));
    const ByteRead read = file.readAt(offset, std::span(block.data(), wanted));
    if (read.failed || read.count == 0) {
      return failWith(
          source + ": " +
          (read.failed ? "could not be read again to be copied" : std::string(kFileChanged)));
    }
    if (!out.write(std::span(reinterpret_cast<const char*>(block.data()), read.count))) {
      return failWith(copy + ": " + out.failure());
    }
    offset += read.count;
  }
  if (!out.commit()) return failWith(copy + ": " + out.failure());
  return {};
}

// What a run was asked for.
struct CatalogRequest {
  std::string folder;
  unsigned jobs = 1;
  bool recursive = false;
  SiteSettings site;
  std::string ownStylesheet;          // --css's file, with site.ownStylesheet
  std::string include;                // --include's folder, with its '/'
  std::vector<std::string> included;  // its files, by their paths below it, in order
};

// The files of --include's folder `request.include`, by their paths below
// it, into `request.included`; or the usage error that names the first
// that cannot be copied: one that takes a name the site writes itself, a
// symbolic link, a file that cannot be read. All before anything changes.
Expected<> includedFiles(const Invocation& invocation, CatalogRequest& request) {
  const std::optional<std::string> folder = invocation.arguments.value("include");
  if (!folder) return {};
  if (folder->empty() || invocation.platform.pathKind(*folder) != PathKind::kDirectory) {
    return badUsage("--include needs a folder" +
                    (folder->empty() ? std::string() : ", not " + printableText(*folder)));
  }
  // A site inside the folder (--include . -o site) is not copied into the
  // next one, which would hold it and copy it in again, a level deeper.
  DirectoryWalk walk;
  if (const std::optional<FileIdentity> site = invocation.platform.fileIdentity(request.folder)) {
    walk.skipped.push_back(*site);
  }
  invocation.platform.findFiles(*folder, "", false, walk);
  if (!walk.failures.empty()) {
    return badUsage("--include: " + printableText(walk.failures.front().path) + ": " +
                    walk.failures.front().error);
  }
  if (walk.linksPassedOver > 0) {
    return badUsage("--include: " + printableText(*folder) +
                    " holds symbolic links, which are not copied: put the files "
                    "themselves there");
  }
  request.include = folder->ends_with('/') ? *folder : *folder + "/";
  for (std::string& file : walk.files) {
    std::string path = file.substr(request.include.size());
    if (keldormap::siteWrites(path)) {
      return badUsage("--include: " + printableText(file) + ": the site writes " +
                      printableText(path.substr(0, path.find('/'))) +
                      " itself: rename it, or leave it out");
    }
    request.included.push_back(std::move(path));
  }
  std::sort(request.included.begin(), request.included.end());
  return {};
}

// Copies the owner's files of --include into the site, with their folders.
Expected<> copyIncludedFiles(ToolPlatform& platform, SiteOutput& site,
                             const CatalogRequest& request) {
  std::set<std::string> folders;
  for (const std::string& path : request.included) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (!folders.insert(folder).second) continue;
      if (Expected<> made = site.makeFolder(folder); !made) return made;
    }
    const std::string source = request.include + path;
    Expected<OpenedMap> opened = platform.openMap(source);
    if (!opened) return failWith(source + ": " + opened.error().text);
    Expected<> copied = site.createFile(path).and_then([&](std::unique_ptr<Output> copy) {
      return copyMapFile(*opened->file, opened->size, *copy, source, request.folder + "/" + path);
    });
    opened->file->close();
    if (!copied) return copied;
  }
  return {};
}

// The whole of a file of the site owner's, of at most kOwnerFileBytes, or
// the usage error; empty text when the option is not given.
Expected<std::string> ownerFile(const Invocation& invocation, const std::string& option) {
  const std::optional<std::string> name = invocation.arguments.value(option);
  if (!name) return std::string();
  if (name->empty() || *name == "-") return badUsage("--" + option + " needs a file");
  Expected<std::string> read = invocation.platform.readPathList(*name, kOwnerFileBytes);
  if (!read) return badUsage("--" + option + ": " + printableText(read.error().text));
  if (read->size() > kOwnerFileBytes) {
    return badUsage("--" + option + ": " + printableText(*name) +
                    ": larger than 1 MiB, which no page should carry");
  }
  return read;
}

// A map that the earlier site holds as it is: its files taken from there,
// its object written to catalog.json. Fails where a file could not be
// taken; with no text where catalog.json could not be written, which the
// run says once.
Expected<> takeEarlierMap(const keldormap::CatalogLine& earlier, const keldormap::MapFiles& files,
                          bool mapJson, SiteOutput& site, JobOutput& out) {
  if (Expected<> made = site.makeFolder(files.folder); !made) return made;
  for (const std::string& file : files.all(earlier.picture, earlier.row.download, mapJson)) {
    if (Expected<> reused = site.reuseFile(file); !reused) return reused;
  }
  if (!out.write(earlier.text)) return failWith({});
  return {};
}

// A job's output as one map writes to it, which tells whether the map has
// written anything of catalog.json yet.
class MapJobOutput final : public JobOutput {
 public:
  explicit MapJobOutput(JobOutput& out) : out_(out) {}
  bool write(std::span<const char> bytes) override {
    written_ = true;
    return out_.write(bytes);
  }
  std::string failure() const override { return out_.failure(); }
  void errorLine(std::string_view line) override { out_.errorLine(line); }
  void outOfMemory() noexcept override { out_.outOfMemory(); }
  bool written() const { return written_; }

 private:
  JobOutput& out_;
  bool written_ = false;
};

// One map: its object in catalog.json and its own file, its page and
// pictures, its download, its row of the index, and a line on the error
// output when it could not be read whole; all of them taken from the
// earlier site where it holds the map as it is. Its status (trouble when
// the map could not be read), or the failure of a file of it that could not
// be written, for the caller to tell. Memory running out for the map leaves
// its row without a page, and the other maps go on.
Expected<int> catalogInput(const Invocation& invocation, const CatalogRequest& request,
                           const EarlierSite& earlier, std::size_t index, const MapInput& input,
                           const std::string& stem, const std::string& folder, SiteOutput& site,
                           JobOutput& out, CatalogRow& row, std::optional<FileStamp>& stamp) {
  const std::string shown = printableText(input.path);
  row.name = input.name;
  row.stem = stem;
  const auto unreadable = [&](std::string_view error) {
    writeInfoError(out, input.name, error, JsonLayout::kLine);
    out.errorLine(mapErrorLine(input.path, error));
    row.error = error;
    return kExitTrouble;
  };
  const keldormap::MapFiles files = keldormap::mapFiles(input.name, stem);
  const auto take = [&](const keldormap::CatalogLine& reusable,
                        const std::optional<FileStamp>& taken) -> Expected<int> {
    if (Expected<> taking = takeEarlierMap(reusable, files, request.site.mapJson, site, out);
        !taking) {
      // catalog.json could not be written when no file failed: the run says so once.
      if (taking.error().text.empty()) return kExitTrouble;
      return tl::unexpected(std::move(taking.error()));
    }
    row = reusable.row;
    row.folder = folder;
    stamp = taken;
    if (row.problems == 0) return kExitSound;
    if (invocation.shows(kExitProblems)) {
      out.errorLine("keldormap: " + shown + ": " + problemCount(row.problems) + " (see its page)");
    }
    return kExitProblems;
  };
  // A map unchanged since the earlier run, as its stamp tells, is not opened.
  if (!input.standardInput && !input.error) {
    if (const std::optional<FileStamp> now = invocation.platform.fileStamp(input.path)) {
      if (const std::optional<keldormap::CatalogLine> reusable =
              earlier.findUnchanged(*now, index, {input.name, stem}, site)) {
        return take(*reusable, now);
      }
    }
  }
  MapReading reading;
  if (Expected<> opened = openMapReading(invocation.platform, true, input, reading); !opened) {
    return unreadable(opened.error().text);
  }
  const OpenedMap& map = reading.map;
  std::optional<MapDecoder>& decoder = reading.decoder;
  if (const std::optional<keldormap::CatalogLine> reusable =
          earlier.find(*decoder, map, index, {input.name, stem}, site)) {
    map.file->close();
    return take(*reusable, map.stamp);
  }
  if (Expected<> made = site.makeFolder(files.folder); !made) {
    return tl::unexpected(std::move(made.error()));
  }
  // The map's whole info object, with --map-json.
  std::unique_ptr<Output> infoFile;
  if (request.site.mapJson) {
    Expected<std::unique_ptr<Output>> created = site.createFile(files.info);
    if (!created) return tl::unexpected(std::move(created.error()));
    infoFile = std::move(*created);
  }
  MapFacts facts;
  std::optional<keldormap::CatalogLine> line;
  bool summaryDue = true;  // catalog.json has no object of the map yet
  try {
    // One pass gives the map's info objects, its page and its picture; a
    // list longer than the object keeps, or a file whose sections come in
    // an unusual order, is read again for it alone.
    MapFindings findings;
    keldormap::CatalogMapSink page({input.name, stem, request.site, folder});
    FanOutSink pass({&findings, &page});
    try {
      facts = decoder->decode(pass, MapFindings::kParts | keldormap::CatalogMapSink::kParts);
    } catch (const std::bad_alloc&) {
      writeInfoError(out, input.name, kOutOfMemory, JsonLayout::kLine);
      summaryDue = false;
      throw;
    }
    // Its whole object in its own file, its pages and pictures, then its
    // summary in catalog.json with their addresses: memory running out
    // before leaves catalog.json its error object.
    if (infoFile) {
      const Expected<MapFacts> written =
          writeInfoObject(*infoFile, input.name, *decoder, facts, findings, JsonLayout::kLine);
      if (!written || !infoFile->commit()) {
        return failWith(request.folder + "/" + files.info + ": " + infoFile->failure());
      }
      facts = *written;
    }
    StringSink summary;
    // (Memory never refuses bytes.)
    const Expected<MapFacts> summed = writeInfoObject(
        summary, input.name, *decoder, facts, findings, JsonLayout::kLine, MapContent::kSummary);
    if (!infoFile) facts = *summed;
    const Expected<bool> picture = page.write(facts, findings, *decoder, site);
    if (!picture) return tl::unexpected(picture.error());
    // Its row, read back from its line as an earlier site's is.
    line = keldormap::catalogLine(summary.bytes(), files, *picture, request.site.downloads);
    if (!line) {
      out.errorLine("keldormap: " + shown + ": its summary object gives no row of the index");
      return failWith(files.page);
    }
    // catalog.json could not be written: the run fails, and says so once.
    // (Memory that runs out in the write leaves the line unwritten.)
    const bool lineWritten = out.write(line->text);
    summaryDue = false;
    if (!lineWritten) return kExitTrouble;
  } catch (const std::bad_alloc&) {
    // The info object has ended with the error; the row links to no page.
    if (summaryDue) writeInfoError(out, input.name, kOutOfMemory, JsonLayout::kLine);
    out.errorLine("keldormap: " + shown + ": " + std::string(kOutOfMemory));
    row.error = kOutOfMemory;
    return kExitTrouble;
  }
  row = std::move(line->row);
  row.folder = folder;
  Expected<> copied;
  if (request.site.downloads) {
    copied = site.createFile(files.download).and_then([&](std::unique_ptr<Output> copy) {
      return copyMapFile(*map.file, map.size, *copy, input.path,
                         request.folder + "/" + files.download);
    });
  }
  map.file->close();
  if (!copied) return tl::unexpected(std::move(copied.error()));
  // A change that kept the size shows in the stamp: its page, its object and
  // its download may each hold other bytes. (A file that changed while it
  // was read is read whole again next time.)
  const bool changed = decoder->fileChanged() ||
                       (map.stamp && invocation.platform.fileStamp(input.path) != map.stamp);
  if (!changed) stamp = map.stamp;
  if (changed) {
    if (invocation.shows(kExitProblems)) {
      out.errorLine("keldormap: " + shown + ": " + std::string(kFileChanged));
    }
    return kExitProblems;
  }
  const int status = mapStatus(facts);
  if (status != kExitSound && invocation.shows(status)) {
    out.errorLine("keldormap: " + shown + ": " + problemCount(facts.problems) + " (see its page)");
  }
  return status;
}

// The run's options and operands, or the usage error.
Expected<CatalogRequest> catalogRequest(const Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  CatalogRequest request;
  request.folder = arguments.value("output").value_or(std::string());
  if (request.folder.empty()) return badUsage("no site folder named: give -o DIR");
  if (!namesMaps(arguments)) return badUsage("no map named: give a PATH");
  for (const std::string& operand : arguments.operands()) {
    if (operand == "-") return badUsage("a catalog lists files: standard input (-) has no name");
  }
  if (standardInputReads(arguments) > 1) {
    return badUsage("standard input (-) can be read only once");
  }
  if (const std::optional<std::string> title = arguments.value("title")) {
    if (title->empty()) return badUsage("--title needs a text");
    request.site.title = *title;
  }
  request.site.downloads = !arguments.has("no-downloads");
  request.site.mapJson = arguments.has("map-json");
  Expected<std::string> css = ownerFile(invocation, "css");
  if (!css) return tl::unexpected(std::move(css.error()));
  Expected<std::string> header = ownerFile(invocation, "header");
  if (!header) return tl::unexpected(std::move(header.error()));
  Expected<std::string> footer = ownerFile(invocation, "footer");
  if (!footer) return tl::unexpected(std::move(footer.error()));
  request.site.ownStylesheet = arguments.value("css").has_value();
  request.ownStylesheet = std::move(*css);
  request.site.header = std::move(*header);
  request.site.footer = std::move(*footer);
  if (Expected<> included = includedFiles(invocation, request); !included) {
    return tl::unexpected(std::move(included.error()));
  }
  request.site.generator = "keldormap " + std::string(kKeldormapVersion);
  request.recursive = arguments.has("recursive");
  const Expected<unsigned> jobs = jobsOption(invocation);
  if (!jobs) return tl::unexpected(jobs.error());
  // (A site is worth its threads whatever its maps: its index and removals use them too.)
  request.jobs = jobsFor(invocation, *jobs, SIZE_MAX);
  return request;
}

// The site's index: its static pages and the parts of its data, made by up
// to `request.jobs` threads at a time.
Expected<> writeIndex(SiteOutput& site, const std::vector<CatalogRow>& rows,
                      const CatalogRequest& request) {
  const keldormap::CatalogIndex index(rows, request.site);
  const std::size_t pages = index.pages();
  std::mutex failure;
  std::atomic<bool> failed = false;
  Expected<> written;  // the first failure, under `failure`
  runInParallel(pages + index.parts(), request.jobs, [&](std::size_t file) {
    if (failed) return;
    const std::string name =
        file < pages ? keldormap::indexPageName(file) : keldormap::indexPartName(file - pages);
    Expected<> wrote;
    try {
      wrote = site.writeFile(name, file < pages ? index.page(file) : index.part(file - pages));
    } catch (const std::bad_alloc&) {
      wrote = failWith(request.folder + "/" + name + ": " + std::string(kOutOfMemory));
    }
    if (!wrote && !failed.exchange(true)) {
      const std::lock_guard lock(failure);
      written = std::move(wrote);
    }
  });
  return written;
}

// The files of the site that are not a map's: the index, the stylesheets,
// the script, the icon and the legend.
Expected<> writeSiteFiles(ToolPlatform& platform, SiteOutput& site,
                          const std::vector<CatalogRow>& rows, const CatalogRequest& request) {
  StringSink legend;
  const Expected<> drawn = writeLegendPng(legend);
  if (!drawn) {
    // Memory never refuses bytes: the encoder failed.
    return failWith(std::string(keldormap::kLegendName) + ": " + drawn.error().text);
  }
  // Each in turn, up to the first that fails.
  Expected<> written = writeIndex(site, rows, request);
  const auto write = [&](std::string_view name, std::string_view bytes) {
    if (written) written = site.writeFile(name, bytes);
  };
  write(keldormap::kStylesheetName, keldormap::kCatalogStylesheet);
  if (request.site.ownStylesheet) write(keldormap::kOwnStylesheetName, request.ownStylesheet);
  write(keldormap::kScriptName, keldormap::kCatalogScript);
  write(keldormap::kIconName, keldormap::kSiteIcon);
  write(keldormap::kLegendName, legend.bytes());
  if (written) written = copyIncludedFiles(platform, site, request);
  return written;
}

// The maps of a run, and the new site with its catalog.json open.
struct SiteStart {
  std::vector<MapInput> inputs;
  std::vector<std::string> stems;    // of each input's files
  std::vector<std::string> folders;  // of each input, where its name is not its own (telling)
  // Of each input as it was read, where it has one (OpenedMap::stamp).
  std::vector<std::optional<FileStamp>> stamps;
  std::unique_ptr<SiteOutput> site;
  std::unique_ptr<Output> catalog;
};
// Or why there is no site to make.
Expected<SiteStart> startSite(const Invocation& invocation, const CatalogRequest& request) {
  // A site inside the archive it lists: its downloads are no maps of the
  // archive.
  std::vector<FileIdentity> site;
  if (const std::optional<FileIdentity> identity =
          invocation.platform.fileIdentity(request.folder)) {
    site.push_back(*identity);
  }
  Expected<std::vector<MapInput>> collected = collectMapInputs(invocation, request.recursive, site);
  if (!collected) return tl::unexpected(std::move(collected.error()));
  SiteStart start;
  start.inputs = std::move(*collected);
  // A mount that failed, a mistyped folder: no new site takes the old one's
  // place with nothing in it.
  if (start.inputs.empty()) {
    return failWith("no maps found: the site in " + request.folder + " is left as it was");
  }
  std::vector<std::string> paths;
  paths.reserve(start.inputs.size());
  for (const MapInput& input : start.inputs) paths.push_back(input.path);
  Expected<std::unique_ptr<SiteOutput>> opened = invocation.platform.createSite(
      request.folder, paths, keldormap::catalogSiteLayout(), request.jobs);
  if (!opened) return tl::unexpected(std::move(opened.error()));
  start.site = std::move(*opened);
  start.stems = pageStems(start.inputs);
  start.folders = telling(start.inputs);
  start.stamps.assign(start.inputs.size(), std::nullopt);
  // The maps' folders, each once.
  std::set<std::string> folders;
  for (const std::string& stem : start.stems) folders.insert(keldormap::mapFolder(stem));
  Expected<> made = start.site->makeFolder(keldormap::kMapsFolder);
  for (auto folder = folders.begin(); made && folder != folders.end(); ++folder) {
    made = start.site->makeFolder(*folder);
  }
  if (!made) return tl::unexpected(std::move(made.error()));
  Expected<std::unique_ptr<Output>> catalog = start.site->createFile(keldormap::kCatalogName);
  if (!catalog) return tl::unexpected(std::move(catalog.error()));
  start.catalog = std::move(*catalog);
  return start;
}

// The record of the maps' stamps, for the next run over the site.
Expected<> writeStamps(const SiteStart& start) {
  std::string record;
  for (std::size_t i = 0; i < start.inputs.size(); ++i) {
    if (!start.stamps[i]) continue;
    record += keldormap::stampsRecordLine(
        keldormap::siteAddress(keldormap::mapFiles(start.inputs[i].name, start.stems[i]).page),
        *start.stamps[i]);
  }
  return start.site->writeFile(keldormap::kStampsName, record);
}

// Every map into the site, in parallel, its row into `rows`; each map's
// files taken from `earlier` where it holds them as they are; then
// catalog.json committed. The worst of the maps' statuses, or why the run
// ends: catalog.json could not be written, or a map's file could not be,
// which would leave the new site linking to what it lacks (the map's line
// said which).
Expected<int> catalogMaps(const Invocation& invocation, const CatalogRequest& request,
                          const EarlierSite& earlier, SiteStart& start,
                          std::vector<CatalogRow>& rows) {
  const std::vector<MapInput>& inputs = start.inputs;
  const std::vector<std::string>& stems = start.stems;
  rows.assign(inputs.size(), CatalogRow{});
  RunStatus status;
  std::atomic<bool> fileFailed = false;
  CatalogErrors errors(invocation.platform, inputs.size());
  // A job of a few maps in a large run: a map taken from the earlier site
  // is quickly done, and the jobs would wait on each other to take their
  // next one.
  const std::size_t perJob = std::clamp<std::size_t>(
      inputs.size() / (std::size_t{64} * std::max(request.jobs, 1U)), 1, kMapsAJobAtMost);
  const std::size_t jobs = (inputs.size() + perJob - 1) / perJob;
  // A job's maps are those from job x perJob up to this one.
  const auto endOfJob = [&](std::size_t job) {
    return std::min((job + 1) * perJob, inputs.size());
  };
  std::size_t written = 0;  // jobs, in order
  const JobSinks sinks{.output = *start.catalog,
                       .errors = [&errors](std::string_view text) { errors.write(text); },
                       .jobWritten =
                           [&] {
                             const std::size_t job = written++;
                             for (std::size_t map = job * perJob; map < endOfJob(job); ++map) {
                               errors.mapDone();
                             }
                           },
                       .jobFailed = [&status] { status.meet(kExitTrouble); }};
  const bool allWritten =
      runJobsInOrder(jobs, request.jobs, sinks, kHoldLimit, [&](std::size_t job, JobOutput& out) {
        for (std::size_t map = job * perJob; map < endOfJob(job); ++map) {
          MapJobOutput mapOut(out);
          try {
            const Expected<int> done =
                catalogInput(invocation, request, earlier, map, inputs[map], stems[map],
                             start.folders[map], *start.site, mapOut, rows[map], start.stamps[map]);
            if (!done) {
              // A file of the map's that could not be written: the new site
              // would link to what it lacks.
              fileFailed = true;
              mapOut.errorLine("keldormap: " + printableText(done.error().text));
            }
            status.meet(done.value_or(kExitTrouble));
          } catch (const std::bad_alloc&) {
            // Where the map could not say so itself: its row links nowhere
            // (the text fits in the string without allocating), and the
            // job's other maps go on, as the jobs after it do.
            rows[map].error = kOutOfMemory;
            status.meet(kExitTrouble);
            // Its line of catalog.json and its error line where memory
            // allows them now; else the run's, which takes none.
            try {
              if (!mapOut.written()) {
                writeInfoError(out, inputs[map].name, kOutOfMemory, JsonLayout::kLine);
              }
              out.errorLine(mapErrorLine(inputs[map].path, kOutOfMemory));
            } catch (const std::bad_alloc&) {
              out.outOfMemory();
            }
          }
        }
      });
  errors.finish();
  if (!allWritten || !start.catalog->commit()) {
    return failWith(request.folder + "/catalog.json: " + start.catalog->failure());
  }
  if (fileFailed) {
    return failWith("a map's file could not be written: the site in " + request.folder +
                    " is left as it was");
  }
  return status.status();
}

int runCatalog(Invocation& invocation) {
  const Expected<CatalogRequest> request = catalogRequest(invocation);
  if (!request) return invocation.giveUp(request.error());
  Expected<SiteStart> start = startSite(invocation, *request);
  if (!start) return invocation.giveUp(start.error());
  // The maps' files that the site being replaced holds as they are.
  std::vector<keldormap::SiteMapName> names;
  names.reserve(start->inputs.size());
  for (std::size_t i = 0; i < start->inputs.size(); ++i) {
    names.push_back({start->inputs[i].name, start->stems[i]});
  }
  const EarlierSite earlier(invocation.platform, request->folder, request->site, names,
                            *start->site);
  // A site that is there and whose maps are all made anew says why.
  if (!earlier.notTaken().empty()) invocation.error(printableText(earlier.notTaken()));
  // What fails from here on leaves the site that was there, and says so.
  const auto leaving = [&](Failure failure) {
    if (!failure.text.empty() && !failure.text.ends_with(" is left as it was")) {
      failure.text += ": the site in " + request->folder + " is left as it was";
    }
    return invocation.giveUp(failure);
  };
  std::vector<CatalogRow> rows;
  const Expected<int> maps = catalogMaps(invocation, *request, earlier, *start, rows);
  if (!maps) return leaving(maps.error());
  if (std::all_of(rows.begin(), rows.end(),
                  [](const CatalogRow& row) { return !row.error.empty(); })) {
    return invocation.giveUp(
        Failure{"no map could be read: the site in " + request->folder + " is left as it was"});
  }
  if (const Expected<> done =
          writeStamps(*start)
              .and_then(
                  [&] { return writeSiteFiles(invocation.platform, *start->site, rows, *request); })
              .and_then([&] { return start->site->commit(); });
      !done) {
    return leaving(done.error());
  }
  return *maps;
}

}  // namespace

const CommandEntry kCatalogCommand{
    .name = "catalog",
    .operands = "[OPTIONS] -o DIR PATH...",
    .summary = "make a static web site of maps, with a page and a picture for each",
    .description =
        "Writes a site into DIR that works from disk or any web server, with no\n"
        "network: index.html and page-2.html, ..., a hundred maps a page, which\n"
        "need no script; with it, the index searches names, descriptions,\n"
        "tilesets, races and controllers, filters by players, size class and\n"
        "tileset, sorts by any column and pages every map, its data (rows-N.js)\n"
        "loaded only when asked for, its state kept in the address; for each map\n"
        "in maps/ a page (its picture, size, tileset, players, units counted by\n"
        "player and type, start locations and resources; the file's sections in\n"
        "a closed block), its picture and a copy of the map to download;\n"
        "catalog.json, the maps' summaries as JSON Lines; its stylesheet, script\n"
        "and icon. --css, --header and --footer add the owner's own to every\n"
        "page ({{top}} in a fragment is the path to the site's top). A map is\n"
        "named by its path below the folder it was found in (a file by its file\n"
        "name); maps of one name show the folder that tells them apart. The new\n"
        "site takes DIR's place only when it is complete; DIR must be new, empty\n"
        "or an earlier catalog. On a terminal the error output shows the\n"
        "progress.\n",
    .options = kCatalogOptions,
    .run = runCatalog,
};

}  // namespace keldorscan::keldormap
