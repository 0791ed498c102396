#include "platform/PosixSiteOutput.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/ParallelWork.hpp"
#include "platform/PosixAccessLists.hpp"
#include "platform/PosixIo.hpp"
#include "platform/TerminationCleanup.hpp"

namespace keldorscan {

namespace {

// `path` without trailing slashes ("/" stays "/").
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name of the marker's list: '\' and a line end escaped.
void appendListedName(std::string& line, std::string_view name) {
  if (name.find_first_of("\\\n") == std::string_view::npos) {
    line += name;
    return;
  }
  for (const char c : name) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
}

std::string unlistedName(std::string_view line) {
  std::string name;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      name += line[i] == 'n' ? '\n' : line[i];
    } else {
      name += line[i];
    }
  }
  return name;
}

// The marker of the site in `folder`: empty when there is none.
std::optional<std::string> readMarker(const std::string& folder, const SiteLayout& layout) {
  const int fd = ::open((folder + "/" + std::string(layout.markerName)).c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  OwnedDescriptor file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string text;
  std::array<char, 65536> block{};
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block.data(), static_cast<std::size_t>(got));
  }
  if (!text.starts_with(layout.markerFirstLine)) return std::nullopt;
  return text;
}

// The names a site's marker lists, or for the marker of a version without
// the list, the names such a version wrote; it reads the marker's text in
// place, which must outlive it.
class ListedNames {
 public:
  ListedNames(std::string_view marker, const SiteLayout& layout)
      : layout_(layout), hasList_(marker.size() > layout.markerFirstLine.size()) {}

  // False when the marker's list is not one.
  bool read(std::string_view marker) {
    if (!hasList_) return true;
    std::string_view rest = marker.substr(layout_.markerFirstLine.size());
    if (!rest.starts_with(layout_.markerListLine)) return false;
    rest.remove_prefix(layout_.markerListLine.size());
    names_.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')));
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      if (line.find('\\') == std::string_view::npos) {
        names_.push_back(line);
      } else {
        names_.push_back(escaped_.emplace_back(unlistedName(line)));
      }
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // A run lists them in order; a list put in another order is sorted.
    if (!std::is_sorted(names_.begin(), names_.end())) std::sort(names_.begin(), names_.end());
    return true;
  }
  bool contains(const std::string& path) const {
    if (hasList_) return std::binary_search(names_.begin(), names_.end(), std::string_view(path));
    return path == layout_.markerName ||
           (layout_.writtenWithoutList != nullptr && layout_.writtenWithoutList(path));
  }

 private:
  const SiteLayout& layout_;
  bool hasList_;
  std::vector<std::string_view> names_;
  std::deque<std::string> escaped_;  // the names written with an escape, as they are
};

// The kind of a folder's entry as its listing tells it, or as the file
// system does when the listing does not; a link is never followed.
unsigned char entryKind(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat status {};
  if (::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(status.st_mode)) return DT_DIR;
  return S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
}

// A folder's listing, open on the descriptor it takes (closed with it).
class FolderListing {
 public:
  explicit FolderListing(int fd) : listing_(fd < 0 ? nullptr : ::fdopendir(fd)) {
    if (listing_ == nullptr && fd >= 0) ::close(fd);
  }
  ~FolderListing() {
    if (listing_ != nullptr) ::closedir(listing_);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  bool open() const { return listing_ != nullptr; }
  int fd() const { return ::dirfd(listing_); }
  // The next entry but "." and "..", or null at the end.
  const dirent* next() {
    while (const dirent* entry = ::readdir(listing_)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") return entry;
    }
    return nullptr;
  }

 private:
  DIR* listing_;
};

// The folder `name` in the folder open as `parent`, open for listing; never
// one that a link leads to.
int openFolderAt(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A site's folders `depth` steps below its top (SiteLayout::spreadDepth),
// where most of its files are, found by a walk of the steps above them, so
// that each may then be taken on its own.
class SpreadFolders {
 public:
  struct Folder {
    int parent;        // the folder that holds it, open
    std::string name;  // its name there
    std::string path;  // below the top, with a '/' after
  };

  explicit SpreadFolders(unsigned depth) : depth_(std::max(depth, 1U)) {}

  // Walks the folder open as `top` (left open) and the folders in it down
  // to the spread folders, and shows `visit` each entry there but what the
  // spread folders hold: its path below the top (a folder's with a '/'
  // after) and its kind; the walk ends where `visit` returns false. False,
  // with `reason` set (the path below the top first), when a folder cannot
  // be read.
  template <typename Visit>
  bool walk(int top, const Visit& visit, std::string& reason) {
    return walkIn(openFolderAt(top, "."), "", 1, visit, reason);  // a listing of its own
  }
  const std::vector<Folder>& folders() const { return folders_; }

 private:
  // The walk of the folder open as `fd`, `prefix` below the top, whose
  // entries are `depth` steps down; stopped_ once `visit` returned false.
  template <typename Visit>
  bool walkIn(int fd, const std::string& prefix, unsigned depth, const Visit& visit,
              std::string& reason) {
    // Kept open while the spread folders it holds are taken.
    FolderListing& listing = *listings_.emplace_back(std::make_unique<FolderListing>(fd));
    if (!listing.open()) {
      reason = prefix + ": " + errorText(errno);
      return false;
    }
    while (const dirent* entry = listing.next()) {
      const unsigned char kind = entryKind(listing.fd(), *entry);
      std::string path = prefix + entry->d_name + (kind == DT_DIR ? "/" : "");
      if (!visit(path, kind)) {
        stopped_ = true;
        return true;
      }
      if (kind != DT_DIR) continue;
      if (depth == depth_) {
        folders_.push_back({listing.fd(), entry->d_name, std::move(path)});
        continue;
      }
      if (!walkIn(openFolderAt(listing.fd(), entry->d_name), path, depth + 1, visit, reason)) {
        return false;
      }
      if (stopped_) return true;
    }
    return true;
  }

  unsigned depth_;
  bool stopped_ = false;
  std::vector<std::unique_ptr<FolderListing>> listings_;
  std::vector<Folder> folders_;
};

// The first entry of the folder open as `fd`, by its path below the site's
// top (`prefix` is the folder's), that `listed` does not hold, or that is
// neither a regular file nor a folder; the folders below are walked too.
// `reason` is set when a folder cannot be read.
std::optional<std::string> foreignBelow(int fd, const std::string& prefix, const std::string& top,
                                        const ListedNames& listed, std::string& reason) {
  FolderListing listing(fd);
  if (!listing.open()) {
    reason = top + "/" + prefix + ": " + errorText(errno);
    return std::nullopt;
  }
  while (const dirent* entry = listing.next()) {
    std::string path = prefix + entry->d_name;
    const unsigned char kind = entryKind(listing.fd(), *entry);
    if (kind == DT_DIR) {
      path += '/';
      if (!listed.contains(path)) return path;
      std::optional<std::string> below =
          foreignBelow(openFolderAt(listing.fd(), entry->d_name), path, top, listed, reason);
      if (below || !reason.empty()) return below;
    } else if (kind != DT_REG || !listed.contains(path)) {
      return path;  // a link, a device, a FIFO: no catalog run makes one
    }
  }
  return std::nullopt;
}

// The first file or folder in the existing `folder` that no catalog run
// wrote, by its path below it; empty when there is none. `reason` is set
// when the folder cannot be read. The folders two steps down are walked by
// up to `workers` threads at a time.
std::optional<std::string> foreignEntry(const std::string& folder, const SiteLayout& layout,
                                        std::string& reason, unsigned workers) {
  const std::optional<std::string> marker = readMarker(folder, layout);
  OwnedDescriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string shown = withoutTrailingSlashes(folder);
  if (top.get() < 0) {
    reason = folder + ": " + errorText(errno);
    return std::nullopt;
  }
  if (!marker) {
    // Anything in a folder without a marker was put there otherwise.
    FolderListing listing(openFolderAt(top.get(), "."));
    if (!listing.open()) {
      reason = folder + ": " + errorText(errno);
      return std::nullopt;
    }
    const dirent* entry = listing.next();
    if (entry == nullptr) return std::nullopt;
    return std::string(entry->d_name) + (entryKind(listing.fd(), *entry) == DT_DIR ? "/" : "");
  }
  ListedNames listed(*marker, layout);
  if (!listed.read(*marker)) return std::string(layout.markerName);
  std::optional<std::string> foreign;
  const auto visit = [&listed, &foreign](const std::string& path, unsigned char kind) {
    // A link, a device, a FIFO: no catalog run makes one.
    if ((kind == DT_DIR || kind == DT_REG) && listed.contains(path)) return true;
    foreign = path;
    return false;
  };
  SpreadFolders down(layout.spreadDepth);
  if (!down.walk(top.get(), visit, reason)) {
    reason = shown + "/" + reason;
    return std::nullopt;
  }
  if (foreign) return foreign;
  const std::vector<SpreadFolders::Folder>& folders = down.folders();
  std::vector<std::optional<std::string>> found(folders.size());
  std::vector<std::string> reasons(folders.size());
  runInParallel(folders.size(), workers, [&](std::size_t i) {
    found[i] = foreignBelow(openFolderAt(folders[i].parent, folders[i].name.c_str()),
                            folders[i].path, shown, listed, reasons[i]);
  });
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!reasons[i].empty()) {
      reason = reasons[i];
      return std::nullopt;
    }
    if (found[i]) return found[i];
  }
  return std::nullopt;
}

// The path `map` resolves to, as realpath gives it; the folders that hold
// the maps are resolved once each (in `folders`, by their spelling). Empty
// when it does not resolve.
std::optional<std::string> resolvedMap(const std::string& map,
                                       std::unordered_map<std::string, std::string>& folders) {
  const auto slash = map.find_last_of('/');
  const std::string base = slash == std::string::npos ? map : map.substr(slash + 1);
  struct stat status {};
  if (base.empty() || base == "." || base == ".." || ::lstat(map.c_str(), &status) != 0 ||
      S_ISLNK(status.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(map.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
  }
  const std::string parent = parentOf(map);
  auto known = folders.find(parent);
  if (known == folders.end()) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(parent.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    known = folders.emplace(parent, resolved.get()).first;
  }
  return (known->second == "/" ? known->second : known->second + "/") + base;
}

// The first of `maps` that is inside `folder` (an existing folder, its path
// resolved), by any path; up to `workers` threads at a time look, each at
// a part of them.
std::optional<std::string> mapInside(const std::string& folder, std::span<const std::string> maps,
                                     unsigned workers) {
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  constexpr std::size_t kPart = 1024;
  const std::size_t parts = (maps.size() + kPart - 1) / kPart;
  std::vector<std::size_t> first(parts, maps.size());  // the first inside, of each part
  runInParallel(parts, workers, [&](std::size_t part) {
    std::unordered_map<std::string, std::string> folders;
    for (std::size_t i = part * kPart; i < std::min(maps.size(), (part + 1) * kPart); ++i) {
      const std::optional<std::string> resolved = resolvedMap(maps[i], folders);
      if (resolved && resolved->starts_with(prefix)) {
        first[part] = i;
        return;
      }
    }
  });
  for (const std::size_t inside : first) {
    if (inside < maps.size()) return maps[inside];
  }
  return std::nullopt;
}

// Removes everything in the folder open as `fd` (closed after), never
// following a link; what cannot be removed stays.
void emptyFolder(int fd) {
  FolderListing listing(fd);
  if (!listing.open()) return;
  // The names first: a folder's listing is not read while it changes.
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = listing.next()) {
    entries.emplace_back(entry->d_name, entryKind(listing.fd(), *entry) == DT_DIR);
  }
  for (const auto& [name, folder] : entries) {
    if (folder) {
      emptyFolder(openFolderAt(listing.fd(), name.c_str()));
      ::unlinkat(listing.fd(), name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(listing.fd(), name.c_str(), 0);
    }
  }
}

// Removals in one file system wait on each other beyond a few threads (on
// tmpfs each takes the file system's one lock on its count of files): more
// than this many make the removal of a site slower, not faster.
constexpr unsigned kRemovers = 8;

// Removes the folder `path` and all it holds, never following a link, the
// folders two steps below it by up to `workers` threads at a time: a site
// spreads its maps' files over such folders, and removals from one folder
// wait on each other.
void removeTree(const std::string& path, unsigned workers = 1, unsigned depth = 1) {
  const int top = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) {
    ::unlink(path.c_str());  // not a folder, or none
    return;
  }
  if (workers > 1) {
    SpreadFolders down(depth);
    std::string ignored;
    down.walk(
        top, [](const std::string&, unsigned char) { return true; }, ignored);
    const std::vector<SpreadFolders::Folder>& folders = down.folders();
    runInParallel(folders.size(), workers, [&folders](std::size_t i) {
      emptyFolder(openFolderAt(folders[i].parent, folders[i].name.c_str()));
      ::unlinkat(folders[i].parent, folders[i].name.c_str(), AT_REMOVEDIR);
    });
  }
  emptyFolder(top);
  ::rmdir(path.c_str());
}

// Removes the folders that earlier runs for `target` were building when
// they were killed: named after it, holding a marker, and locked by no
// running process.
void removeAbandonedFolders(const std::string& target, const SiteLayout& layout) {
  const std::string parent = parentOf(target);
  std::string stem(1, '.');
  stem += baseOf(target);
  stem += ".new-";
  DIR* listing = ::opendir(parent.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(stem)) continue;
    const std::string path = parent + "/" + std::string(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    OwnedDescriptor folder(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::faccessat(fd, std::string(layout.markerName).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
      abandoned.push_back(path);
    }
  }
  ::closedir(listing);
  for (const std::string& path : abandoned) removeTree(path);
}

// Makes a new folder beside `target`, named after it, with the permissions
// the user's umask gives a new folder. Empty, with `reason` set, on failure.
std::string makeBuildingFolder(const std::string& target, std::string& reason) {
  const std::string stem = parentOf(target) + "/." + baseOf(target) + ".new-";
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::array<char, 32> suffix{};
    std::snprintf(suffix.data(), suffix.size(), "%d-%llx", static_cast<int>(getpid()),
                  (seed + attempt * 0x9E3779B97F4A7C15ULL) & 0xFFFFFFFFFFULL);
    std::string candidate = stem + suffix.data();
    if (mkdir(candidate.c_str(), 0777) == 0) {
      return candidate;
    }
    if (errno != EEXIST) {
      reason = parentOf(target) + ": " + errorText(errno) + " (the folder where the new site of " +
               target + " is made)";
      return {};
    }
  }
  reason = parentOf(target) + ": no free name for a new folder";
  return {};
}

// A file of the new site, written piece by piece and closed on commit. No
// one sees it before the site is committed, so its bytes go to the file a
// block at a time.
class PosixSiteFile final : public Output {
 public:
  explicit PosixSiteFile(int fd) : file_(fd) {}

  bool write(std::span<const char> bytes) override {
    if (error_ != 0) return false;
    if (bytes.size() < kBlock - pending_.size()) {
      pending_.append(bytes.data(), bytes.size());
      return true;
    }
    if (!flush()) return false;
    if (bytes.size() >= kBlock) return put(bytes);
    pending_.assign(bytes.data(), bytes.size());
    return true;
  }
  bool commit() override {
    if (error_ != 0 || !flush()) return false;
    if (file_.close()) return true;
    error_ = errno;
    return false;
  }
  std::string failure() const override { return error_ == 0 ? "" : errorText(error_); }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;

  bool put(std::span<const char> bytes) {
    if (writeAll(file_.get(), bytes)) return true;
    error_ = errno;
    return false;
  }
  bool flush() {
    const bool written = pending_.empty() || put(pending_);
    pending_.clear();
    return written;
  }

  OwnedDescriptor file_;
  std::string pending_;  // written, not yet in the file
  int error_ = 0;
};

SiteOpening refusal(std::string error) {
  return {.site = nullptr, .error = std::move(error), .refused = true};
}

SiteOpening failure(std::string error) {
  return {.site = nullptr, .error = std::move(error), .refused = false};
}

}  // namespace

SiteOpening PosixSiteOutput::open(const std::string& name, std::span<const std::string> maps,
                                  const SiteLayout& layout, TerminationCleanup* cleanup,
                                  unsigned workers) {
  std::string target = withoutTrailingSlashes(name);
  const std::string base = baseOf(target);
  if (base == "." || base == ".." || target == "/") {
    return refusal(name +
                   ": the site's folder is replaced whole by a rename, which cannot move '.', "
                   "'..' or '/': give a folder by its own name, such as -o site");
  }
  struct stat status {};
  if (lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link to the site's folder stays a link: the site is swapped in where
    // it points.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return failure(name + ": " + errorText(errno));
    target = resolved.get();
  }
  std::optional<SiteFolderAttributes> old;
  if (stat(target.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return refusal(name + ": " + errorText(ENOTDIR));
    struct stat parent {};
    if (stat(parentOf(target).c_str(), &parent) == 0 &&
        (parent.st_dev != status.st_dev || parent.st_ino == status.st_ino)) {
      return refusal(name +
                     ": is a mount point, which a rename cannot replace: give a folder inside "
                     "it, such as -o " +
                     withoutTrailingSlashes(name) + "/site");
    }
    std::string reason;
    const std::optional<std::string> foreign = foreignEntry(target, layout, reason, workers);
    if (!reason.empty()) return failure(reason);
    if (foreign) {
      return refusal(withoutTrailingSlashes(name) + "/" + *foreign + ": not written by " +
                     std::string(layout.madeBy) +
                     ", and the site's folder is replaced whole: "
                     "move it away, or give -o a new or empty folder");
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                         &std::free);
    if (const auto map = mapInside(resolved ? resolved.get() : target, maps, workers)) {
      return refusal(*map + ": a map inside the site's folder " + name +
                     ", which is replaced whole: give -o a folder that holds no map");
    }
    old.emplace();
    old->status = status;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      OwnedDescriptor folder(fd);
      old->accessAcl = accessListOf(fd, AccessList::kAccess);
      old->defaultAcl = accessListOf(fd, AccessList::kDefault);
    }
  } else if (errno != ENOENT) {
    return failure(name + ": " + errorText(errno));
  }
  removeAbandonedFolders(target, layout);
  std::string reason;
  std::string building;
  // Removed should a signal end the run, from the moment it is made.
  const std::uint64_t registration = TerminationCleanup::makeRemovedOnSignal(cleanup, [&] {
    building = makeBuildingFolder(target, reason);
    return building;
  });
  if (building.empty()) return failure(reason);
  const int folder = ::open(building.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::flock(folder, LOCK_EX) != 0) {
    SiteOpening failed = failure(building + ": " + errorText(errno));
    if (folder >= 0) ::close(folder);
    removeTree(building);
    if (cleanup != nullptr) cleanup->forget(registration);
    return failed;
  }
  std::unique_ptr<PosixSiteOutput> output(new PosixSiteOutput(
      std::move(target), std::move(building), folder, std::move(old), layout, cleanup));
  output->registration_ = registration;
  output->workers_ = std::max(workers, 1U);
  // The files to reuse are taken from the folder found here, never from
  // what a link put in its place meanwhile leads to.
  if (output->old_) {
    output->oldFolder_ =
        ::open(output->target_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  // A marker from the start, so that the next run knows the folder for one
  // of its own should this one be killed.
  if (!output->writeFile(layout.markerName, layout.markerFirstLine, reason)) {
    return failure(reason);
  }
  // The owner, group, set-group-ID bit and default access control list from
  // the start, so that the files made in the new folder get what the old
  // folder would have given them; the access bits once it is complete.
  if (output->old_) {
    const struct stat& was = output->old_->status;
    if (::fchown(folder, was.st_uid, was.st_gid) != 0 &&
        ::fchown(folder, static_cast<uid_t>(-1), was.st_gid) != 0) {
      // What cannot be given stays the process's own.
    }
    if (::fchmod(folder, (was.st_mode & 07777) | S_IRWXU) != 0) {
      return failure(output->building_ + ": " + errorText(errno));
    }
    if (!giveAccessList(folder, AccessList::kDefault, output->old_->defaultAcl)) {
      return failure(output->building_ + ": " + errorText(errno));
    }
  }
  return {.site = std::move(output), .error = {}, .refused = false};
}

PosixSiteOutput::PosixSiteOutput(std::string target, std::string building, int folder,
                                 std::optional<SiteFolderAttributes> old, const SiteLayout& layout,
                                 TerminationCleanup* cleanup)
    : target_(std::move(target)),
      building_(std::move(building)),
      folder_(folder),
      old_(std::move(old)),
      layout_(layout),
      cleanup_(cleanup) {}

PosixSiteOutput::~PosixSiteOutput() {
  // Before a commit this is the unfinished new site; after one, the old site.
  if (!building_.empty()) {
    removeTree(building_, std::min(workers_, kRemovers), layout_.spreadDepth);
  }
  ::close(folder_);
  if (oldFolder_ >= 0) ::close(oldFolder_);
  if (cleanup_ != nullptr) cleanup_->forget(registration_);
}

void PosixSiteOutput::record(std::string path) {
  // Each thread to a list of its own, mostly: many record at once.
  Written& written =
      written_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % written_.size()];
  const std::lock_guard lock(written.mutex);
  written.names.push_back(std::move(path));
}

int PosixSiteOutput::openNewFile(std::string_view path, std::string& reason) {
  const std::string name(path);
  const int fd =
      openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    reason = target_ + "/" + name + ": " + errorText(errno);
    return fd;
  }
  record(name);
  return fd;
}

bool PosixSiteOutput::writeFile(std::string_view path, std::string_view bytes,
                                std::string& reason) {
  OwnedDescriptor file(openNewFile(path, reason));
  if (file.get() < 0) {
    return false;
  }
  if (!writeAll(file.get(), bytes) || !file.close()) {
    reason = target_ + "/" + std::string(path) + ": " + errorText(errno);
    return false;
  }
  return true;
}

std::unique_ptr<Output> PosixSiteOutput::createFile(std::string_view path, std::string& reason) {
  const int fd = openNewFile(path, reason);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<PosixSiteFile>(fd);
}

bool PosixSiteOutput::holdsOldFile(std::string_view path) {
  const std::string name(path);
  struct stat status {};
  return oldFolder_ >= 0 && fstatat(oldFolder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

bool PosixSiteOutput::reuseFile(std::string_view path, std::string& reason) {
  const std::string name(path);
  const std::string old = target_ + "/" + name;
  // A hard link to the old site's entry itself, never to what a link there
  // points to; kept only when it is a regular file. (The folders on the
  // way were checked to be folders, not links, when the site was opened.)
  if (oldFolder_ >= 0 && linkat(oldFolder_, name.c_str(), folder_, name.c_str(), 0) == 0) {
    struct stat status {};
    if (fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      record(name);
      return true;
    }
    ::unlinkat(folder_, name.c_str(), 0);
    reason = old + ": " + errorText(EINVAL);
    return false;
  }
  // Only a regular file of the old site, never what a link there points to.
  OwnedDescriptor source(oldFolder_ < 0
                             ? -1
                             : ::openat(oldFolder_, name.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat status {};
  if (source.get() < 0 || fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = old + ": " + errorText(oldFolder_ < 0 ? ENOENT : source.get() < 0 ? errno : EINVAL);
    return false;
  }
  // Another file system, or links refused: a copy.
  OwnedDescriptor copy(openNewFile(path, reason));
  if (copy.get() < 0) {
    return false;
  }
  std::array<char, 1 << 16> block{};
  for (;;) {
    const ssize_t count = ::read(source.get(), block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      reason = old + ": " + errorText(errno);
      return false;
    }
    if (count == 0) break;
    if (!writeAll(copy.get(), std::span(block.data(), static_cast<std::size_t>(count)))) {
      reason = target_ + "/" + name + ": " + errorText(errno);
      return false;
    }
  }
  if (!copy.close()) {
    reason = target_ + "/" + name + ": " + errorText(errno);
    return false;
  }
  return true;
}

bool PosixSiteOutput::makeFolder(std::string_view path, std::string& reason) {
  const std::string name(path);
  if (mkdirat(folder_, name.c_str(), 0777) != 0) {
    reason = target_ + "/" + name + ": " + errorText(errno);
    return false;
  }
  record(name + "/");
  return true;
}

bool PosixSiteOutput::writeMarker(std::string& reason) {
  // Nothing is written while the site is committed: the names stay put.
  // Each list is sorted on its own, by up to `workers_` threads at a time,
  // then the lists are merged in pairs.
  std::vector<std::string_view> names;
  std::vector<std::size_t> starts;  // of each list in `names`
  std::size_t bytes = layout_.markerFirstLine.size() + layout_.markerListLine.size();
  for (Written& written : written_) {
    const std::lock_guard lock(written.mutex);
    starts.push_back(names.size());
    for (const std::string& name : written.names) {
      names.push_back(name);
      bytes += name.size() + 1;
    }
  }
  starts.push_back(names.size());
  runInParallel(starts.size() - 1, workers_, [&names, &starts](std::size_t list) {
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(starts[list]),
              names.begin() + static_cast<std::ptrdiff_t>(starts[list + 1]));
  });
  for (std::size_t width = 1; width + 1 < starts.size(); width *= 2) {
    for (std::size_t list = 0; list + width + 1 < starts.size(); list += 2 * width) {
      const auto at = [&](std::size_t index) {
        return names.begin() +
               static_cast<std::ptrdiff_t>(starts[std::min(index, starts.size() - 1)]);
      };
      std::inplace_merge(at(list), at(list + width), at(list + 2 * width));
    }
  }
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text;
  text.reserve(bytes);
  text += layout_.markerFirstLine;
  text += layout_.markerListLine;
  for (const std::string_view name : names) {
    appendListedName(text, name);
    text += '\n';
  }
  const std::string marker(layout_.markerName);
  OwnedDescriptor file(
      openat(folder_, marker.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0 || !writeAll(file.get(), text) || !file.close()) {
    reason = target_ + "/" + marker + ": " + errorText(errno);
    return false;
  }
  return true;
}

bool PosixSiteOutput::giveOldAttributes(std::string& reason) {
  if (!old_) return true;
  if (::fchmod(folder_, old_->status.st_mode & 07777) != 0 ||
      !giveAccessList(folder_, AccessList::kAccess, old_->accessAcl)) {
    reason = target_ + ": " + errorText(errno);
    return false;
  }
  return true;
}

bool PosixSiteOutput::commit(std::string& reason) {
  if (committed_) {
    return true;
  }
  if (!writeMarker(reason) || !giveOldAttributes(reason)) return false;
  const auto swap = [this, &reason] {
    // A new target takes the site by a rename that never replaces anything;
    // an existing one is exchanged with the new site in one step, so that at
    // every moment the target holds a whole site, the old or the new.
    if (renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      committed_ = true;
      building_.clear();
      return true;
    }
    if (errno == EEXIST) {
      if (renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        committed_ = true;
        return true;
      }
    }
    if (errno != EINVAL && errno != ENOSYS) {
      reason = target_ + ": " + errorText(errno);
      return false;
    }
    // A file system without the exchange: the old site moves aside first,
    // and back should the new one not take its place.
    const std::string old = building_ + ".old";
    const bool hadOld = rename(target_.c_str(), old.c_str()) == 0;
    if (!hadOld && errno != ENOENT) {
      reason = target_ + ": " + errorText(errno);
      return false;
    }
    if (rename(building_.c_str(), target_.c_str()) != 0) {
      reason = target_ + ": " + errorText(errno);
      if (hadOld) {
        rename(old.c_str(), target_.c_str());
      }
      return false;
    }
    committed_ = true;
    building_ = hadOld ? old : std::string();
    return true;
  };
  if (cleanup_ == nullptr) return swap();
  // No signal's removal may start while the folders change places. The
  // registered name then holds the old site, if any, which is what is left
  // to remove; a name that no longer exists is passed over.
  const std::string registered = building_;
  const bool swapped = cleanup_->whileHeld(swap);
  if (swapped && building_ != registered) {
    cleanup_->forget(registration_);
    if (!building_.empty()) registration_ = cleanup_->removeOnSignal(building_);
  }
  return swapped;
}

}  // namespace keldorscan
