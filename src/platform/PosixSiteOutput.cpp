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
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/ParallelWork.hpp"
#include "platform/PosixAccessLists.hpp"
#include "platform/PosixIo.hpp"
#include "platform/SiteMarker.hpp"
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

// A file's record as the file system gives it.
FileRecord recordOf(const struct stat& status) {
  return {.inode = static_cast<std::uint64_t>(status.st_ino),
          .size = static_cast<std::uint64_t>(status.st_size),
          .changedSeconds = status.st_ctim.tv_sec,
          .changedNanoseconds = static_cast<std::uint32_t>(status.st_ctim.tv_nsec)};
}

// The lines of a file open as `fd`, read a block at a time, so that a file
// of any size takes no more memory than its longest line.
class LineReader {
 public:
  enum class Got { kLine, kEnd, kDamaged, kFailed };

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, without its line end. kDamaged for a line longer than
  // `limit`, or a last line without its end; kFailed when the file cannot
  // be read.
  Got next(std::string_view& line, std::size_t limit) {
    for (;;) {
      const std::size_t end = buffer_.find('\n', at_);
      if (end != std::string::npos) {
        if (end - at_ > limit) return Got::kDamaged;
        line = std::string_view(buffer_).substr(at_, end - at_);
        at_ = end + 1;
        return Got::kLine;
      }
      if (buffer_.size() - at_ > limit) return Got::kDamaged;
      if (ended_) return at_ == buffer_.size() ? Got::kEnd : Got::kDamaged;
      buffer_.erase(0, at_);
      at_ = 0;
      std::array<char, 65536> block{};
      const ssize_t got = ::read(fd_, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Got::kFailed;
      if (got == 0) ended_ = true;
      buffer_.append(block.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
  }

 private:
  int fd_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false;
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
  // after) and its kind; the walk ends where `visit` returns false. Fails
  // with the path below the top first when a folder cannot be read.
  template <typename Visit>
  Expected<> walk(int top, const Visit& visit) {
    return walkIn(openFolderAt(top, "."), "", 1, visit);  // a listing of its own
  }
  const std::vector<Folder>& folders() const { return folders_; }

 private:
  // The walk of the folder open as `fd`, `prefix` below the top, whose
  // entries are `depth` steps down; stopped_ once `visit` returned false.
  template <typename Visit>
  Expected<> walkIn(int fd, const std::string& prefix, unsigned depth, const Visit& visit) {
    // Kept open while the spread folders it holds are taken.
    FolderListing& listing = *listings_.emplace_back(std::make_unique<FolderListing>(fd));
    if (!listing.open()) return failWith(prefix + ": " + errorText(errno));
    while (const dirent* entry = listing.next()) {
      const unsigned char kind = entryKind(listing.fd(), *entry);
      std::string path = prefix + entry->d_name + (kind == DT_DIR ? "/" : "");
      if (!visit(path, kind)) {
        stopped_ = true;
        return {};
      }
      if (kind != DT_DIR) continue;
      if (depth == depth_) {
        folders_.push_back({listing.fd(), entry->d_name, std::move(path)});
        continue;
      }
      if (Expected<> walked =
              walkIn(openFolderAt(listing.fd(), entry->d_name), path, depth + 1, visit);
          !walked) {
        return walked;
      }
      if (stopped_) return {};
    }
    return {};
  }

  unsigned depth_;
  bool stopped_ = false;
  std::vector<std::unique_ptr<FolderListing>> listings_;
  std::vector<Folder> folders_;
};

// An entry found in a site being replaced: its path below the top (a
// folder's with a '/' after), and whether it is of a kind that a run makes
// (a folder or a regular file; never a link, a device or a FIFO).
struct OldEntry {
  std::string path;
  bool ofARun = false;
};

// Every entry below the folder open as `fd` (closed after), `prefix` the
// folder's path below the top, into `entries`. Fails with the path below
// the top first when a folder cannot be read.
Expected<> collectBelow(int fd, const std::string& prefix, std::vector<OldEntry>& entries) {
  FolderListing listing(fd);
  if (!listing.open()) return failWith(prefix + ": " + errorText(errno));
  while (const dirent* entry = listing.next()) {
    const unsigned char kind = entryKind(listing.fd(), *entry);
    std::string path = prefix + entry->d_name;
    if (kind != DT_DIR) {
      entries.push_back({std::move(path), kind == DT_REG});
      continue;
    }
    path += '/';
    entries.push_back({path, true});
    if (Expected<> collected =
            collectBelow(openFolderAt(listing.fd(), entry->d_name), path, entries);
        !collected) {
      return collected;
    }
  }
  return {};
}

// What the check of a folder to be replaced found.
struct OldSite {
  // The records of its files, by their paths, in order.
  std::vector<std::pair<std::string, FileRecord>> records;
  // Its folders below its top, by their paths (with a '/' after).
  std::vector<std::string> folders;
};

// The old site goes once the new one is in place: its top (open as `top`)
// and each of its `folders` must let this process remove what they hold.
// Otherwise the refusal names the folder that stands in the way, before
// anything changes.
Expected<> removable(int top, const std::string& shown, const std::vector<std::string>& folders) {
  const auto stuck = [&](const std::string& path) {
    return ::faccessat(top, path.empty() ? "." : path.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
  };
  const auto refusal = [&](const std::string& path) {
    std::string text = shown;
    if (!path.empty()) text.append("/").append(path);
    text += ": " + errorText(errno) +
            ": what it holds cannot be removed with the old site, which the new one replaces "
            "whole: let this user change it, or give -o another folder";
    return failWith(std::move(text));
  };
  if (stuck("")) return refusal("");
  for (const std::string& folder : folders) {
    if (stuck(folder)) return refusal(folder);
  }
  return {};
}

// Checks the existing `folder` (shown as `shown`): every entry in it must
// be listed in its marker. The folders `layout.spreadDepth` steps down are
// walked by up to `workers` threads at a time, and the marker is read a
// line at a time against the sorted entries, so that memory goes with what
// the folder holds, never with what its marker claims. Fails, the path at
// fault first, when the folder cannot be read, or holds what must not be
// replaced.
Expected<OldSite> checkOldSite(const std::string& folder, const std::string& shown,
                               const SiteLayout& layout, unsigned workers) {
  OwnedDescriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.get() < 0) return failWith(folder + ": " + errorText(errno));
  std::vector<OldEntry> entries;
  SpreadFolders down(layout.spreadDepth);
  const auto visit = [&entries](const std::string& path, unsigned char kind) {
    entries.push_back({path, kind == DT_DIR || kind == DT_REG});
    return true;
  };
  if (const Expected<> walked = down.walk(top.get(), visit); !walked) {
    return failWith(shown + "/" + walked.error().text);
  }
  const std::vector<SpreadFolders::Folder>& folders = down.folders();
  std::vector<std::vector<OldEntry>> below(folders.size());
  std::vector<Expected<>> collected(folders.size());
  runInParallel(folders.size(), workers, [&](std::size_t i) {
    collected[i] = collectBelow(openFolderAt(folders[i].parent, folders[i].name.c_str()),
                                folders[i].path, below[i]);
  });
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!collected[i]) return failWith(shown + "/" + collected[i].error().text);
    std::move(below[i].begin(), below[i].end(), std::back_inserter(entries));
  }
  OldSite old;
  if (entries.empty()) return old;
  std::sort(entries.begin(), entries.end(),
            [](const OldEntry& a, const OldEntry& b) { return a.path < b.path; });
  for (const OldEntry& entry : entries) {
    if (entry.path.ends_with('/')) old.folders.push_back(entry.path);
  }
  const std::string marker(layout.markerName);
  // An entry that no run wrote: the folder is refused, the entry named.
  const auto refuse = [&](const std::string& path) {
    std::string refusal = shown;
    refusal.append("/").append(path).append(": not written by ").append(layout.madeBy);
    refusal +=
        ", and the site's folder is replaced whole: move it away, or give -o a new or "
        "empty folder";
    return failWith(std::move(refusal));
  };
  OwnedDescriptor list(::openat(top.get(), marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat status {};
  if (list.get() < 0 || ::fstat(list.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return failWith(shown + ": holds " + entries.front().path + " and no " + marker +
                    ", the list that " + std::string(layout.madeBy) +
                    " keeps of its files: move them away, or give -o a new or empty folder");
  }
  LineReader lines(list.get());
  std::size_t number = 0;
  const auto damaged = [&] {
    return failWith(shown + "/" + marker + ": line " + std::to_string(number) + " is not as " +
                    std::string(layout.madeBy) +
                    " writes it: the folder is left as it is; remove the site, or give -o "
                    "another folder");
  };
  const auto failed = [&] { return failWith(shown + "/" + marker + ": " + errorText(errno)); };
  std::string_view line;
  LineReader::Got got = lines.next(line, kMaxMarkerLine);
  ++number;
  if (got == LineReader::Got::kFailed) return failed();
  if (got != LineReader::Got::kLine || std::string(line) + '\n' != layout.markerFirstLine) {
    return refuse(marker);
  }
  got = lines.next(line, kMaxMarkerLine);
  ++number;
  if (got == LineReader::Got::kEnd) {
    // A version that listed nothing: the names it wrote.
    for (const OldEntry& entry : entries) {
      if (!entry.ofARun || (entry.path != marker && (layout.writtenWithoutList == nullptr ||
                                                     !layout.writtenWithoutList(entry.path)))) {
        return refuse(entry.path);
      }
    }
    return old;
  }
  if (got == LineReader::Got::kFailed) return failed();
  if (got != LineReader::Got::kLine || std::string(line) + '\n' != layout.markerListLine) {
    return damaged();
  }
  // The entries and the list, both in order, side by side. A new marker
  // being put in place when a run was stopped is the run's too.
  const std::string replacing = marker + ".new";
  std::size_t at = 0;
  std::string previous;
  // The entries before `upTo` (all that are left, without it) are listed
  // nowhere: the refusal, when one is not the new marker.
  const auto unlisted = [&](const std::optional<std::string_view> upTo) -> Expected<> {
    for (; at < entries.size() && (!upTo || entries[at].path < *upTo); ++at) {
      if (entries[at].path != replacing || !entries[at].ofARun) {
        return refuse(entries[at].path);
      }
    }
    return {};
  };
  for (;;) {
    got = lines.next(line, kMaxMarkerLine);
    ++number;
    if (got == LineReader::Got::kEnd) break;
    if (got == LineReader::Got::kFailed) return failed();
    std::optional<MarkerLine> listed =
        got == LineReader::Got::kLine ? parseMarkerLine(line) : std::nullopt;
    if (!listed || (!previous.empty() && listed->name <= previous)) return damaged();
    if (Expected<> listedBefore = unlisted(listed->name); !listedBefore) {
      return tl::unexpected(std::move(listedBefore.error()));
    }
    if (at < entries.size() && entries[at].path == listed->name) {
      if (!entries[at].ofARun) {
        return refuse(entries[at].path);
      }
      if (listed->record) old.records.emplace_back(listed->name, *listed->record);
      ++at;
    }
    previous = std::move(listed->name);
  }
  if (Expected<> listedBefore = unlisted(std::nullopt); !listedBefore) {
    return tl::unexpected(std::move(listedBefore.error()));
  }
  return old;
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

void removeFolderAt(int parent, const char* name);

// Removes everything in the folder open as `fd` (closed after), never
// following a link; what cannot be removed stays. It takes no memory, so
// that a run that has run out of it still removes what it made: the
// listing is read by the system call into a buffer of its own.
void emptyFolder(int fd) {
  if (fd < 0) return;
  alignas(dirent64) std::array<char, 4096> buffer{};
  for (ssize_t got = 0; (got = ::getdents64(fd, buffer.data(), buffer.size())) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // (unlinkat tells a folder whose kind the listing does not.)
      if (entry->d_type == DT_DIR || (::unlinkat(fd, entry->d_name, 0) != 0 && errno == EISDIR)) {
        removeFolderAt(fd, entry->d_name);
      }
    }
  }
  ::close(fd);
}

// Empties the folder `name` in the folder open as `parent` and removes it.
// A listing read while it changes may pass over a name: a folder still not
// empty is emptied once more.
void removeFolderAt(int parent, const char* name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    emptyFolder(openFolderAt(parent, name));
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) return;
  }
}

// Removals in one file system wait on each other beyond a few threads (on
// tmpfs each takes the file system's one lock on its count of files): more
// than this many make the removal of a site slower, not faster.
constexpr unsigned kRemovers = 8;

// Removes the folder `path` and all it holds, never following a link, the
// folders `depth` steps below it (SiteLayout::spreadDepth) by up to
// `workers` threads at a time: a site spreads its files over such folders,
// and removals from one folder wait on each other.
void removeTree(const std::string& path, unsigned workers = 1, unsigned depth = 1) {
  const int top = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) {
    // Not a folder, or none; or no descriptor left, where an empty folder
    // still goes.
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
    return;
  }
  if (workers > 1) {
    // Where memory runs out for the threads, this one removes all.
    try {
      SpreadFolders down(depth);
      // What cannot be walked is removed by the one thread below.
      (void)down.walk(top, [](const std::string&, unsigned char) { return true; });
      const std::vector<SpreadFolders::Folder>& folders = down.folders();
      runInParallel(folders.size(), workers, [&folders](std::size_t i) {
        removeFolderAt(folders[i].parent, folders[i].name.c_str());
      });
    } catch (const std::bad_alloc&) {
    }
  }
  ::close(top);
  removeFolderAt(AT_FDCWD, path.c_str());
}

// Removes, below the folder open as `top`, each entry that `eachName`
// gives to the function it is handed (a path below the top, a folder's
// with a '/' after): files first, then folders, a pass for each step down;
// then the folder `path` itself. It takes no descriptor: each entry is
// removed by its path below the top, where removeTree's walk holds one for
// each folder down to the files, and may find none left. (The folders on
// those paths are the run's own, or were checked to be folders when the
// site was opened.) It takes no memory either.
template <typename EachName>
void removeByNames(int top, const std::string& path, EachName eachName) {
  eachName([top](const std::string& name) {
    if (!name.ends_with('/')) ::unlinkat(top, name.c_str(), 0);
  });
  for (bool removed = true; removed;) {
    removed = false;
    eachName([top, &removed](const std::string& name) {
      if (name.ends_with('/') && ::unlinkat(top, name.c_str(), AT_REMOVEDIR) == 0) removed = true;
    });
  }
  ::rmdir(path.c_str());
}

// Whether `suffix`, after ".NAME.new-", is one that makeBuildingFolder
// gives ("PID-HEX"), or that name with ".old" after (an old site moved
// aside).
bool buildingSuffix(std::string_view suffix) {
  if (suffix.ends_with(".old")) suffix.remove_suffix(4);
  const std::size_t dash = suffix.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == suffix.size()) return false;
  const auto all = [](std::string_view text, std::string_view digits) {
    return text.find_first_not_of(digits) == std::string_view::npos;
  };
  return all(suffix.substr(0, dash), "0123456789") &&
         all(suffix.substr(dash + 1), "0123456789abcdef");
}

// Removes the folders that earlier runs for `target` were building when
// they were killed or the power went (SIGKILL, a crash): named after it as
// a run names them, and locked by no running process, whatever they hold.
void removeAbandonedFolders(const std::string& target) {
  const std::string parent = parentOf(target);
  std::string stem(1, '.');
  stem += baseOf(target);
  stem += ".new-";
  // Closed however the listing ends (memory running out included).
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(parent.c_str()), ::closedir);
  if (!listing) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(stem) || !buildingSuffix(name.substr(stem.size()))) continue;
    found.push_back(parent + "/" + std::string(name));
  }
  // Each is removed while its lock is held: a run that has just made one
  // and not yet locked it waits, then finds it gone and makes another.
  for (const std::string& path : found) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const OwnedDescriptor folder(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeTree(path);
  }
}

// How many times a new site's folder is made, each taken away by another
// run before it was locked, before the run gives up.
constexpr unsigned kMakingAttempts = 8;

// Whether `path` still names the folder open at `fd`.
bool stillAt(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Makes a new folder beside `target`, named after it, with the permissions
// the user's umask gives a new folder: its path.
Expected<std::string> makeBuildingFolder(const std::string& target) {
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
      return failWith(parentOf(target) + ": " + errorText(errno) +
                      " (the folder where the new site of " + target + " is made)");
    }
  }
  return failWith(parentOf(target) + ": no free name for a new folder");
}

// A file of the new site, written piece by piece and closed on commit. No
// one sees it before the site is committed, so its bytes go to the file a
// block at a time.
class PosixSiteFile final : public Output {
 public:
  explicit PosixSiteFile(int fd) : file_(fd) {}

  // Takes no memory but its block, once: where that cannot be had, the
  // bytes go straight to the file (memory may have run out for the one
  // who writes, who is to write what says so).
  bool write(std::span<const char> bytes) override {
    if (error_ != 0) return false;
    if (pending_.capacity() < kBlock) {
      try {
        pending_.reserve(kBlock);
      } catch (const std::bad_alloc&) {
        return flush() && put(bytes);
      }
    }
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

// The start of the line that a stopped run ends with; on a terminal, after
// the end of the progress line that stands there.
std::string stoppedLine() {
  return std::string(::isatty(STDERR_FILENO) == 1 ? "\n" : "") + "keldormap: the run was stopped: ";
}

}  // namespace

Expected<std::unique_ptr<SiteOutput>> PosixSiteOutput::open(const std::string& name,
                                                            std::span<const std::string> maps,
                                                            const SiteLayout& layout,
                                                            TerminationCleanup* cleanup,
                                                            unsigned workers) {
  std::string target = withoutTrailingSlashes(name);
  const std::string base = baseOf(target);
  if (base == "." || base == ".." || target == "/") {
    return failWith(name +
                    ": the site's folder is replaced whole by a rename, which cannot move '.', "
                    "'..' or '/': give a folder by its own name, such as -o site");
  }
  struct stat status {};
  if (lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link to the site's folder stays a link: the site is swapped in where
    // it points.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return failWith(name + ": " + errorText(errno));
    target = resolved.get();
  }
  std::optional<SiteFolderAttributes> old;
  Expected<OldSite> checked;
  if (stat(target.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return failWith(name + ": " + errorText(ENOTDIR));
    struct stat parent {};
    if (stat(parentOf(target).c_str(), &parent) == 0 &&
        (parent.st_dev != status.st_dev || parent.st_ino == status.st_ino)) {
      return failWith(name +
                      ": is a mount point, which a rename cannot replace: give a folder inside "
                      "it, such as -o " +
                      withoutTrailingSlashes(name) + "/site");
    }
    checked = checkOldSite(target, withoutTrailingSlashes(name), layout, workers);
    if (!checked) return tl::unexpected(std::move(checked.error()));
    {
      const OwnedDescriptor top(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (top.get() < 0) return failWith(target + ": " + errorText(errno));
      if (Expected<> free = removable(top.get(), withoutTrailingSlashes(name), checked->folders);
          !free) {
        return tl::unexpected(std::move(free.error()));
      }
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                         &std::free);
    if (const auto map = mapInside(resolved ? resolved.get() : target, maps, workers)) {
      return failWith(*map + ": a map inside the site's folder " + name +
                      ", which is replaced whole: give -o a folder that holds no map");
    }
    old.emplace();
    old->status = status;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      OwnedDescriptor folder(fd);
      Expected<std::optional<std::string>> access = accessListOf(fd, name, AccessList::kAccess);
      Expected<std::optional<std::string>> given = accessListOf(fd, name, AccessList::kDefault);
      if (!access || !given) return failWith((access ? given : access).error().text);
      old->accessAcl = std::move(*access);
      old->defaultAcl = std::move(*given);
    }
  } else if (errno != ENOENT) {
    return failWith(name + ": " + errorText(errno));
  }
  removeAbandonedFolders(target);
  Expected<std::string> building = failWith({});
  std::uint64_t registration = 0;
  int folder = -1;
  bool ours = true;  // what stands at `building` is the folder made here
  std::unique_ptr<PosixSiteOutput> output;
  // Memory that runs out once the folder is made and before the new site
  // owns it (its registration, its path copied, the site itself) leaves
  // nothing: the folder, empty still, goes. (The new site's memory is had
  // before its arguments are moved into it.)
  try {
    for (unsigned attempt = 1;; ++attempt) {
      // Removed should a signal end the run, from the moment it is made.
      registration = TerminationCleanup::makeRemovedOnSignal(cleanup, [&] {
        building = makeBuildingFolder(target);
        return building ? *building : std::string();
      });
      if (!building) return tl::unexpected(std::move(building.error()));
      // The folder just made, never a link or another's folder that was put in
      // its place since: that one is left as it is, and nothing goes there. It
      // is this process's, or its parent's owner's where the file system gives
      // every file one owner (vfat, an NFS export that maps root to nobody).
      // (Its mode tells nothing: a default access control list of the parent,
      // where there is one, gives a new folder its own.)
      folder = ::open(building->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat made {};
      struct stat parent {};
      if (folder >= 0 &&
          (::fstat(folder, &made) != 0 || ::stat(parentOf(target).c_str(), &parent) != 0)) {
        const int error = errno;
        ::close(folder);
        folder = -1;
        errno = error;
      }
      if ((folder < 0 && (errno == ELOOP || errno == ENOTDIR)) ||
          (folder >= 0 && made.st_uid != ::geteuid() && made.st_uid != parent.st_uid)) {
        ours = false;
        if (folder >= 0) ::close(folder);
        folder = -1;
        if (cleanup != nullptr) cleanup->forget(registration);
        return failWith(*building +
                        ": not the folder this run made, which something put in its place: the "
                        "site in " +
                        withoutTrailingSlashes(name) + " is left as it was");
      }
      // Taken away before it could be opened, or once opened and before it
      // was locked, by another run's clean-up of folders that runs killed
      // left: made anew under another name.
      if (folder < 0 && errno == ENOENT && attempt < kMakingAttempts) {
        if (cleanup != nullptr) cleanup->forget(registration);
        continue;
      }
      if (folder < 0 || ::flock(folder, LOCK_EX) != 0) {
        Expected<std::unique_ptr<SiteOutput>> failed =
            failWith(*building + ": " + errorText(errno));
        if (folder >= 0) ::close(folder);
        removeTree(*building);
        if (cleanup != nullptr) cleanup->forget(registration);
        return failed;
      }
      if (stillAt(folder, *building)) break;
      ::close(folder);
      folder = -1;
      if (cleanup != nullptr) cleanup->forget(registration);
      if (attempt == kMakingAttempts) {
        return failWith(*building + ": taken away as soon as it was made, " +
                        std::to_string(kMakingAttempts) + " times: the site in " +
                        withoutTrailingSlashes(name) + " is left as it was");
      }
    }
    output.reset(new PosixSiteOutput(std::move(target), std::move(*building), folder,
                                     std::move(old), layout, cleanup));
  } catch (const std::bad_alloc&) {
    if (!output) {
      if (folder >= 0) ::close(folder);
      if (building && ours) ::rmdir(building->c_str());
      if (cleanup != nullptr) cleanup->forget(registration);
    }
    throw;
  }
  output->registration_ = registration;
  output->workers_ = std::max(workers, 1U);
  output->oldRecords_ = std::move(checked->records);
  output->oldFolders_ = std::move(checked->folders);
  output->oldMarkers_ = {std::string(layout.markerName), std::string(layout.markerName) + ".new"};
  output->shownName_ = withoutTrailingSlashes(name);
  for (char& c : output->shownName_) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (cleanup != nullptr) {
    // A signal stops the making of names first, then removes the folder;
    // the old site is as it was.
    cleanup->onSignal(
        registration, [site = output.get()] { site->stop(); },
        stoppedLine() + "the site in " + output->shownName_ + " is as it was\n");
  }
  // The files to reuse are taken from the folder found here, never from
  // what a link put in its place meanwhile leads to.
  if (output->old_) {
    output->oldFolder_ =
        ::open(output->target_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  // A marker from the start, so that the next run knows the folder for one
  // of its own should this one be killed.
  if (Expected<> marked = output->writeFile(layout.markerName, layout.markerFirstLine); !marked) {
    return failWith(marked.error().text + ": the site in " + output->shownName_ +
                    " is left as it was");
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
      return failWith(output->building_ + ": " + errorText(errno));
    }
    if (!giveAccessList(folder, AccessList::kDefault, output->old_->defaultAcl)) {
      return failWith(output->building_ + ": " + errorText(errno));
    }
  }
  return output;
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
    removeLeft();
  }
  ::close(folder_);
  if (oldFolder_ >= 0) ::close(oldFolder_);
  if (cleanup_ != nullptr) cleanup_->forget(registration_);
}

void PosixSiteOutput::removeLeft() {
  struct stat status {};
  if (::lstat(building_.c_str(), &status) != 0) return;  // all gone
  if (!committed_) {
    removeByNames(folder_, building_, [this](const auto& remove) {
      for (Written& written : written_) {
        const std::lock_guard lock(written.mutex);
        for (const std::string& name : written.names) remove(name);
      }
    });
    return;
  }
  // The old site, which the open descriptor follows to where the swap put it.
  removeByNames(oldFolder_, building_, [this](const auto& remove) {
    for (const auto& [name, record] : oldRecords_) remove(name);
    for (const std::string& name : oldMarkers_) remove(name);
    for (const std::string& name : oldFolders_) remove(name);
  });
}

void PosixSiteOutput::record(std::string path) {
  // Each thread to a list of its own, mostly: many record at once.
  Written& written =
      written_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % written_.size()];
  const std::lock_guard lock(written.mutex);
  written.names.push_back(std::move(path));
}

Expected<> PosixSiteOutput::startMaking() {
  const std::lock_guard lock(making_);
  if (stopped_) return failWith(target_ + ": the run was stopped");
  ++makers_;
  return {};
}

void PosixSiteOutput::doneMaking() {
  const std::lock_guard lock(making_);
  if (--makers_ == 0) idle_.notify_all();
}

void PosixSiteOutput::stop() {
  {
    std::unique_lock lock(making_);
    stopped_ = true;
    idle_.wait(lock, [this] { return makers_ == 0; });
  }
  // Before a commit, what the run made goes by its names: the walk that
  // removes the folder next may find no descriptor left, the workers
  // holding their maps open. (No commit can start meanwhile: a signal's
  // removal holds off the swap. After one, the old site is removed by the
  // walk alone, the run's own removal of it perhaps at it too.)
  if (!committed_) removeLeft();
}

Expected<int> PosixSiteOutput::openNewFile(std::string_view path) {
  const std::string name(path);
  if (Expected<> making = startMaking(); !making) return tl::unexpected(std::move(making.error()));
  const int fd =
      openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  doneMaking();
  if (fd < 0) return failWith(target_ + "/" + name + ": " + errorText(errno));
  record(name);
  return fd;
}

Expected<> PosixSiteOutput::writeFile(std::string_view path, std::string_view bytes) {
  Expected<int> opened = openNewFile(path);
  if (!opened) return tl::unexpected(std::move(opened.error()));
  OwnedDescriptor file(*opened);
  if (!writeAll(file.get(), bytes) || !file.close()) {
    return failWith(target_ + "/" + std::string(path) + ": " + errorText(errno));
  }
  return {};
}

Expected<std::unique_ptr<Output>> PosixSiteOutput::createFile(std::string_view path) {
  return openNewFile(path).map(
      [](int fd) -> std::unique_ptr<Output> { return std::make_unique<PosixSiteFile>(fd); });
}

Expected<const FileRecord*> PosixSiteOutput::unchangedOldFile(const std::string& path) const {
  const auto found = std::lower_bound(oldRecords_.begin(), oldRecords_.end(), path,
                                      [](const std::pair<std::string, FileRecord>& entry,
                                         const std::string& name) { return entry.first < name; });
  const std::string old = target_ + "/" + path;
  if (oldFolder_ < 0 || found == oldRecords_.end() || found->first != path) {
    return failWith(old + ": not a file that the earlier run recorded");
  }
  struct stat status {};
  if (fstatat(oldFolder_, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return failWith(old + ": " + errorText(errno));
  }
  // A second name (a hard link made from outside), a cut file, another
  // file in its place, a write: all change what the run recorded.
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || recordOf(status) != found->second) {
    return failWith(old + ": changed since the earlier run");
  }
  return &found->second;
}

bool PosixSiteOutput::holdsOldFile(std::string_view path) {
  return unchangedOldFile(std::string(path)).has_value();
}

Expected<> PosixSiteOutput::reuseFile(std::string_view path) {
  const std::string name(path);
  const std::string old = target_ + "/" + name;
  const Expected<const FileRecord*> unchanged = unchangedOldFile(name);
  if (!unchanged) return tl::unexpected(unchanged.error());
  const FileRecord& was = **unchanged;
  // A hard link to the old site's entry itself, never to what a link there
  // points to; kept only when it is still the file recorded. (The folders
  // on the way were checked to be folders, not links, when the site was
  // opened.)
  if (Expected<> making = startMaking(); !making) return making;
  const int linked = linkat(oldFolder_, name.c_str(), folder_, name.c_str(), 0);
  doneMaking();
  if (linked == 0) {
    struct stat status {};
    if (fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_ino) == was.inode &&
        static_cast<std::uint64_t>(status.st_size) == was.size) {
      record(name);
      return {};
    }
    ::unlinkat(folder_, name.c_str(), 0);
    return failWith(old + ": changed since the earlier run");
  }
  // Only a regular file of the old site, never what a link there points to.
  OwnedDescriptor source(::openat(oldFolder_, name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat status {};
  if (source.get() < 0 || fstat(source.get(), &status) != 0) {
    return failWith(old + ": " + errorText(errno));
  }
  if (!S_ISREG(status.st_mode) || recordOf(status) != was) {
    return failWith(old + ": changed since the earlier run");
  }
  // Another file system, or links refused: a copy.
  Expected<int> opened = openNewFile(path);
  if (!opened) return tl::unexpected(std::move(opened.error()));
  OwnedDescriptor copy(*opened);
  std::array<char, 1 << 16> block{};
  for (;;) {
    const ssize_t count = ::read(source.get(), block.data(), block.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return failWith(old + ": " + errorText(errno));
    if (count == 0) break;
    if (!writeAll(copy.get(), std::span(block.data(), static_cast<std::size_t>(count)))) {
      return failWith(target_ + "/" + name + ": " + errorText(errno));
    }
  }
  if (!copy.close()) return failWith(target_ + "/" + name + ": " + errorText(errno));
  return {};
}

Expected<> PosixSiteOutput::makeFolder(std::string_view path) {
  const std::string name(path);
  if (Expected<> making = startMaking(); !making) return making;
  const int made = mkdirat(folder_, name.c_str(), 0777);
  doneMaking();
  if (made != 0) return failWith(target_ + "/" + name + ": " + errorText(errno));
  record(name + "/");
  return {};
}

Expected<> PosixSiteOutput::writeMarker(const std::string& name) {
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
  // Each file's record as it stands now, a part of them at a time.
  std::vector<std::optional<FileRecord>> records(names.size());
  constexpr std::size_t kPart = 4096;
  runInParallel((names.size() + kPart - 1) / kPart, workers_, [&](std::size_t part) {
    for (std::size_t i = part * kPart; i < std::min(names.size(), (part + 1) * kPart); ++i) {
      struct stat status {};
      const std::string path(names[i]);
      if (!path.ends_with('/') && path != layout_.markerName &&
          fstatat(folder_, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        records[i] = recordOf(status);
      }
    }
  });
  std::string text;
  text.reserve(bytes + names.size() * 48);
  text += layout_.markerFirstLine;
  text += layout_.markerListLine;
  for (std::size_t i = 0; i < names.size(); ++i) appendMarkerLine(text, names[i], records[i]);
  if (Expected<> making = startMaking(); !making) return making;
  OwnedDescriptor file(
      openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  doneMaking();
  if (file.get() < 0 || !writeAll(file.get(), text) || ::fsync(file.get()) != 0 || !file.close()) {
    return failWith(target_ + "/" + name + ": " + errorText(errno));
  }
  return {};
}

Expected<> PosixSiteOutput::giveOldAttributes() {
  if (!old_) return {};
  if (::fchmod(folder_, old_->status.st_mode & 07777) != 0 ||
      !giveAccessList(folder_, AccessList::kAccess, old_->accessAcl)) {
    return failWith(target_ + ": " + errorText(errno));
  }
  return {};
}

Expected<> PosixSiteOutput::commit() {
  if (committed_) return {};
  const std::string marker(layout_.markerName);
  if (Expected<> given = writeMarker(marker).and_then([this] { return giveOldAttributes(); });
      !given) {
    return given;
  }
  // Every file and folder of the new site on the disk before the swap, so
  // that after a power loss the site is the old one or the new one, whole:
  // one flush of the file system, where a flush of each of a large site's
  // files would take longer than the run.
  if (::syncfs(folder_) != 0) return failWith(building_ + ": " + errorText(errno));
  const auto swap = [this]() -> Expected<> {
    // A new target takes the site by a rename that never replaces anything;
    // an existing one is exchanged with the new site in one step, so that at
    // every moment the target holds a whole site, the old or the new.
    if (renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
      committed_ = true;
      building_.clear();
      return {};
    }
    if (errno == EEXIST) {
      if (renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        committed_ = true;
        return {};
      }
    }
    if (errno != EINVAL && errno != ENOSYS) return failWith(target_ + ": " + errorText(errno));
    // A file system without the exchange: the old site moves aside first,
    // and back should the new one not take its place.
    const std::string old = building_ + ".old";
    const bool hadOld = rename(target_.c_str(), old.c_str()) == 0;
    if (!hadOld && errno != ENOENT) return failWith(target_ + ": " + errorText(errno));
    if (rename(building_.c_str(), target_.c_str()) != 0) {
      Expected<> failed = failWith(target_ + ": " + errorText(errno));
      if (hadOld) {
        rename(old.c_str(), target_.c_str());
      }
      return failed;
    }
    committed_ = true;
    building_ = hadOld ? old : std::string();
    return {};
  };
  if (cleanup_ == nullptr) {
    if (Expected<> swapped = swap(); !swapped) return swapped;
  } else {
    // No signal's removal may start while the folders change places. The
    // registered name then holds the old site, if any, which is what is
    // left to remove; a name that no longer exists is passed over.
    const std::string registered = building_;
    Expected<> swapped = cleanup_->whileHeld([&]() -> Expected<> {
      if (Expected<> done = swap(); !done) return done;
      // From now on a signal leaves the new site, and removes the old.
      if (building_ != registered) {
        cleanup_->forget(registration_);
        registration_ = building_.empty() ? 0 : cleanup_->removeOnSignal(building_);
      }
      if (registration_ != 0) {
        cleanup_->onSignal(
            registration_, [this] { stop(); },
            stoppedLine() + "the new site is in " + shownName_ + "\n");
      }
      return {};
    });
    if (!swapped) return swapped;
  }
  // The swap itself on the disk.
  const OwnedDescriptor parent(
      ::open(parentOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() >= 0) ::fsync(parent.get());
  // The old site goes; that changes the records of the files taken from
  // it (the change time of a file that loses a name), so the marker is
  // written again after, in place by a rename. Should that fail, or the
  // run be stopped before, the next run finds those files changed and
  // makes their maps anew.
  if (!building_.empty()) {
    removeTree(building_, std::min(workers_, kRemovers), layout_.spreadDepth);
    removeLeft();
    building_.clear();
    if (cleanup_ != nullptr) cleanup_->forget(registration_);
    registration_ = 0;
    const std::string replacing = marker + ".new";
    if (writeMarker(replacing) &&
        ::renameat(folder_, replacing.c_str(), folder_, marker.c_str()) == 0) {
      ::fsync(folder_);
    } else {
      ::unlinkat(folder_, replacing.c_str(), 0);
    }
  }
  return {};
}

}  // namespace keldorscan
