#include "platform/PosixSiteOutput.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

std::string systemReason(int error) {
  return std::generic_category().message(error);
}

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

enum class TargetState { kAbsent, kEmptyOrSite, kOtherFiles, kUnreadable };

// Whether an existing folder may be replaced: it is empty, or it has the
// marker of a site made by this program.
TargetState folderState(const std::string& folder, std::string& reason) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    reason = folder + ": " + systemReason(errno);
    return TargetState::kUnreadable;
  }
  bool empty = true;
  bool marked = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    empty = false;
    if (name == PosixSiteOutput::kMarkerName) {
      marked = true;
    }
  }
  closedir(listing);
  return empty || marked ? TargetState::kEmptyOrSite : TargetState::kOtherFiles;
}

// Makes a new folder beside `target`, named after it, with the permissions
// the user's umask gives a new folder. Empty, with `reason` set, on failure.
std::string makeBuildingFolder(const std::string& target, std::string& reason) {
  const std::string stem = parentOf(target) + "/." + baseOf(target) + ".new-";
  const auto seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%d-%llx", static_cast<int>(getpid()),
                  (seed + attempt * 0x9E3779B97F4A7C15ULL) & 0xFFFFFFFFFFULL);
    std::string candidate = stem + suffix;
    if (mkdir(candidate.c_str(), 0777) == 0) {
      return candidate;
    }
    if (errno != EEXIST) {
      reason = parentOf(target) + ": " + systemReason(errno);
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
  std::string failure() const override { return systemReason(error_); }

 private:
  OwnedDescriptor file_;
  int error_ = 0;
};

void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

std::unique_ptr<PosixSiteOutput> PosixSiteOutput::open(const std::string& name,
                                                       std::string& reason) {
  std::string target = withoutTrailingSlashes(name);
  struct stat status {};
  if (lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link to the site's folder stays a link: the site is swapped in where
    // it points.
    char* resolved = realpath(target.c_str(), nullptr);
    if (resolved == nullptr) {
      reason = name + ": " + systemReason(errno);
      return nullptr;
    }
    target = resolved;
    std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
  }
  if (stat(target.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) {
      reason = name + ": " + systemReason(ENOTDIR);
      return nullptr;
    }
    const TargetState state = folderState(target, reason);
    if (state == TargetState::kUnreadable) {
      return nullptr;
    }
    if (state == TargetState::kOtherFiles) {
      reason = name +
               ": holds files that are not a catalog made by keldormap; name a new or empty "
               "folder";
      return nullptr;
    }
  } else if (errno != ENOENT) {
    reason = name + ": " + systemReason(errno);
    return nullptr;
  }
  std::string building = makeBuildingFolder(target, reason);
  if (building.empty()) {
    return nullptr;
  }
  const int folder = ::open(building.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    reason = building + ": " + systemReason(errno);
    removeTree(building);
    return nullptr;
  }
  std::unique_ptr<PosixSiteOutput> output(
      new PosixSiteOutput(std::move(target), std::move(building), folder));
  if (!output->writeFile(kMarkerName, "keldormap catalog\n", reason)) {
    return nullptr;
  }
  return output;
}

PosixSiteOutput::PosixSiteOutput(std::string target, std::string building, int folder)
    : target_(std::move(target)), building_(std::move(building)), folder_(folder) {}

PosixSiteOutput::~PosixSiteOutput() {
  ::close(folder_);
  // Before a commit this is the unfinished new site; after one, the old site.
  if (!building_.empty()) {
    removeTree(building_);
  }
}

int PosixSiteOutput::openNewFile(std::string_view path, std::string& reason) {
  const std::string name(path);
  const int fd =
      openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    reason = target_ + "/" + name + ": " + systemReason(errno);
  }
  return fd;
}

bool PosixSiteOutput::writeFile(std::string_view path, std::string_view bytes,
                                std::string& reason) {
  OwnedDescriptor file(openNewFile(path, reason));
  if (file.get() < 0) {
    return false;
  }
  if (!writeAll(file.get(), bytes) || !file.close()) {
    reason = target_ + "/" + std::string(path) + ": " + systemReason(errno);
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

bool PosixSiteOutput::makeFolder(std::string_view path, std::string& reason) {
  const std::string name(path);
  if (mkdirat(folder_, name.c_str(), 0777) != 0) {
    reason = target_ + "/" + name + ": " + systemReason(errno);
    return false;
  }
  return true;
}

bool PosixSiteOutput::commit(std::string& reason) {
  if (committed_) {
    return true;
  }
  // A new target takes the site by a rename that never replaces anything; an
  // existing one is exchanged with the new site in one step, so that at every
  // moment the target holds a whole site, the old or the new.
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
    reason = target_ + ": " + systemReason(errno);
    return false;
  }
  // A file system without the exchange: the old site moves aside first, and
  // back should the new one not take its place.
  const std::string old = building_ + ".old";
  const bool hadOld = rename(target_.c_str(), old.c_str()) == 0;
  if (!hadOld && errno != ENOENT) {
    reason = target_ + ": " + systemReason(errno);
    return false;
  }
  if (rename(building_.c_str(), target_.c_str()) != 0) {
    reason = target_ + ": " + systemReason(errno);
    if (hadOld) {
      rename(old.c_str(), target_.c_str());
    }
    return false;
  }
  committed_ = true;
  building_ = hadOld ? old : std::string();
  return true;
}

}  // namespace keldorscan
