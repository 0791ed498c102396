#include "platform/PosixSiteOutput.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/PosixIo.hpp"
#include "platform/TerminationCleanup.hpp"

namespace keldorscan {

namespace {

constexpr std::string_view kMarkerFirstLine = "keldormap catalog\n";
constexpr std::string_view kMarkerListLine = "files written by catalog runs, one a line:\n";
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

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
std::string listedName(std::string_view name) {
  std::string line;
  for (const char c : name) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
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
std::optional<std::string> readMarker(const std::string& folder) {
  const int fd = ::open((folder + "/" + PosixSiteOutput::kMarkerName).c_str(),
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
  if (!text.starts_with(kMarkerFirstLine)) return std::nullopt;
  return text;
}

// Whether `path` (relative to a site's top; a folder with a '/' after) is
// one that the catalog of a version without the list wrote.
bool writtenByUnlistedRun(const std::string& path) {
  if (path == "maps/" || path == "index.html" || path == "catalog.json" || path == "catalog.css" ||
      path == "catalog.js" || path == PosixSiteOutput::kMarkerName) {
    return true;
  }
  if (!path.starts_with("maps/") || path.find('/', 5) != std::string::npos) return false;
  return path.ends_with(".html") || path.ends_with(".png");
}

// The first file or folder in the existing `folder` that no catalog run
// wrote, by its path below it; empty when there is none. `reason` is set
// when the folder cannot be read.
std::optional<std::string> foreignEntry(const std::string& folder, std::string& reason) {
  const std::optional<std::string> marker = readMarker(folder);
  std::set<std::string> listed;
  const bool hasList = marker && marker->size() > kMarkerFirstLine.size();
  if (hasList) {
    std::string_view rest = std::string_view(*marker).substr(kMarkerFirstLine.size());
    if (!rest.starts_with(kMarkerListLine)) return std::string(PosixSiteOutput::kMarkerName);
    rest.remove_prefix(kMarkerListLine.size());
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      listed.insert(unlistedName(rest.substr(0, end)));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::recursive_directory_iterator walk(folder, failure);
  for (; !failure && walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
    const fs::directory_entry& entry = *walk;
    std::string path = fs::path(entry.path()).lexically_relative(folder).string();
    std::error_code ignored;
    const fs::file_status status = entry.symlink_status(ignored);
    if (fs::is_directory(status)) {
      path += '/';
    } else if (!fs::is_regular_file(status)) {
      return path;  // a link, a device, a FIFO: no catalog run makes one
    }
    if (!marker || !(hasList ? listed.contains(path) : writtenByUnlistedRun(path))) return path;
  }
  if (failure) reason = folder + ": " + errorText(failure.value());
  return std::nullopt;
}

// The first of `maps` that is inside `folder` (an existing folder, its path
// resolved), by any path.
std::optional<std::string> mapInside(const std::string& folder, std::span<const std::string> maps) {
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  for (const std::string& map : maps) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(map.c_str(), nullptr),
                                                         &std::free);
    if (resolved && std::string_view(resolved.get()).starts_with(prefix)) return map;
  }
  return std::nullopt;
}

// A whole extended attribute of an open file; empty when it has none.
std::optional<std::string> attributeOf(int fd, const char* name) {
  const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
  if (got < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

// Removes the folders that earlier runs for `target` were building when
// they were killed: named after it, holding a marker, and locked by no
// running process.
void removeAbandonedFolders(const std::string& target) {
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
        ::faccessat(fd, PosixSiteOutput::kMarkerName, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
      abandoned.push_back(path);
    }
  }
  ::closedir(listing);
  for (const std::string& path : abandoned) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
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

// A file of the new site, written piece by piece and closed on commit.
class PosixSiteFile final : public Output {
 public:
  explicit PosixSiteFile(int fd) : file_(fd) {}

  bool write(std::span<const char> bytes) override {
    if (error_ != 0) return false;
    if (writeAll(file_.get(), bytes)) return true;
    error_ = errno;
    return false;
  }
  bool commit() override {
    if (error_ != 0) return false;
    if (file_.close()) return true;
    error_ = errno;
    return false;
  }
  std::string failure() const override { return error_ == 0 ? "" : errorText(error_); }

 private:
  OwnedDescriptor file_;
  int error_ = 0;
};

void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

SiteOpening refusal(std::string error) {
  return {.site = nullptr, .error = std::move(error), .refused = true};
}

SiteOpening failure(std::string error) {
  return {.site = nullptr, .error = std::move(error), .refused = false};
}

}  // namespace

SiteOpening PosixSiteOutput::open(const std::string& name, std::span<const std::string> maps,
                                  TerminationCleanup* cleanup) {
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
    const std::optional<std::string> foreign = foreignEntry(target, reason);
    if (!reason.empty()) return failure(reason);
    if (foreign) {
      return refusal(withoutTrailingSlashes(name) + "/" + *foreign +
                     ": not written by a catalog run, and the site's folder is replaced whole: "
                     "move it away, or give -o a new or empty folder");
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                         &std::free);
    if (const auto map = mapInside(resolved ? resolved.get() : target, maps)) {
      return refusal(*map + ": a map inside the site's folder " + name +
                     ", which is replaced whole: give -o a folder that holds no map");
    }
    old.emplace();
    old->status = status;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      OwnedDescriptor folder(fd);
      old->accessAcl = attributeOf(fd, kAccessAcl);
      old->defaultAcl = attributeOf(fd, kDefaultAcl);
    }
  } else if (errno != ENOENT) {
    return failure(name + ": " + errorText(errno));
  }
  removeAbandonedFolders(target);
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
  std::unique_ptr<PosixSiteOutput> output(
      new PosixSiteOutput(std::move(target), std::move(building), folder, std::move(old), cleanup));
  output->registration_ = registration;
  // A marker from the start, so that the next run knows the folder for one
  // of its own should this one be killed.
  if (!output->writeFile(kMarkerName, kMarkerFirstLine, reason)) return failure(reason);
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
    const std::optional<std::string>& acl = output->old_->defaultAcl;
    if (acl && ::fsetxattr(folder, kDefaultAcl, acl->data(), acl->size(), 0) != 0) {
      return failure(output->building_ + ": " + errorText(errno));
    }
  }
  return {.site = std::move(output), .error = {}, .refused = false};
}

PosixSiteOutput::PosixSiteOutput(std::string target, std::string building, int folder,
                                 std::optional<SiteFolderAttributes> old,
                                 TerminationCleanup* cleanup)
    : target_(std::move(target)),
      building_(std::move(building)),
      folder_(folder),
      old_(std::move(old)),
      cleanup_(cleanup) {}

PosixSiteOutput::~PosixSiteOutput() {
  // Before a commit this is the unfinished new site; after one, the old site.
  if (!building_.empty()) {
    removeTree(building_);
  }
  ::close(folder_);
  if (cleanup_ != nullptr) cleanup_->forget(registration_);
}

void PosixSiteOutput::record(std::string path) {
  const std::lock_guard lock(mutex_);
  written_.push_back(std::move(path));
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

bool PosixSiteOutput::reuseFile(std::string_view path, std::string& reason) {
  const std::string name(path);
  const std::string old = target_ + "/" + name;
  // Only a regular file of the old site, never what a link there points to.
  OwnedDescriptor source(::open(old.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (source.get() < 0 || fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = old + ": " + errorText(source.get() < 0 ? errno : EINVAL);
    return false;
  }
  const std::string linked = "/proc/self/fd/" + std::to_string(source.get());
  if (linkat(AT_FDCWD, linked.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    record(name);
    return true;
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
  std::vector<std::string> names;
  {
    const std::lock_guard lock(mutex_);
    names = written_;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text(kMarkerFirstLine);
  text += kMarkerListLine;
  for (const std::string& name : names) {
    text += listedName(name);
    text += '\n';
  }
  OwnedDescriptor file(openat(folder_, kMarkerName, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0 || !writeAll(file.get(), text) || !file.close()) {
    reason = target_ + "/" + kMarkerName + ": " + errorText(errno);
    return false;
  }
  return true;
}

bool PosixSiteOutput::giveOldAttributes(std::string& reason) {
  if (!old_) return true;
  if (::fchmod(folder_, old_->status.st_mode & 07777) != 0 ||
      (old_->accessAcl && ::fsetxattr(folder_, kAccessAcl, old_->accessAcl->data(),
                                      old_->accessAcl->size(), 0) != 0)) {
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
