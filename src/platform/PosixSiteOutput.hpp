#pragma once

#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/SiteMarker.hpp"
#include "platform/SiteOutput.hpp"

namespace keldorscan {

class TerminationCleanup;

// What a site's old folder had, to give the new one.
struct SiteFolderAttributes {
  struct stat status {};
  std::optional<std::string> accessAcl;   // system.posix_acl_access
  std::optional<std::string> defaultAcl;  // system.posix_acl_default
};

// A site built in a new folder beside the target folder (".NAME.new-...",
// in the same file system) and swapped in by one rename when committed.
//
// A target that exists must be a folder that is empty, or a site whose
// every file and folder is listed in its marker file (SiteLayout): each run
// lists there all it wrote, one a line after the marker's first two lines,
// '\' and a line end within a name written as "\\" and "\n", so that a mistyped -o, or files added
// to a site by hand, are never lost. The new folder gets the target's owner, group, mode and access
// control lists. It is locked while it is built, and removed when the output goes without being
// committed, on a terminating signal (with a TerminationCleanup), or else by the next run for the
// same target, which finds it unlocked; the old site is removed after a commit.
class PosixSiteOutput final : public SiteOutput {
 public:
  // A new site laid out as `layout` says (which must outlive it) for the
  // folder `name`, which must hold none of `maps`; the site it replaces is
  // removed by up to `workers` threads at a time.
  static Expected<std::unique_ptr<SiteOutput>> open(const std::string& name,
                                                    std::span<const std::string> maps,
                                                    const SiteLayout& layout,
                                                    TerminationCleanup* cleanup = nullptr,
                                                    unsigned workers = 1);
  ~PosixSiteOutput() override;
  PosixSiteOutput(const PosixSiteOutput&) = delete;
  PosixSiteOutput& operator=(const PosixSiteOutput&) = delete;

  Expected<> writeFile(std::string_view path, std::string_view bytes) override;
  Expected<std::unique_ptr<Output>> createFile(std::string_view path) override;
  Expected<> reuseFile(std::string_view path) override;
  bool holdsOldFile(std::string_view path) override;
  Expected<> makeFolder(std::string_view path) override;
  Expected<> commit() override;

 private:
  PosixSiteOutput(std::string target, std::string building, int folder,
                  std::optional<SiteFolderAttributes> old, const SiteLayout& layout,
                  TerminationCleanup* cleanup);
  // A new file in the new site, open for writing: its descriptor.
  Expected<int> openNewFile(std::string_view path);
  void record(std::string path);
  // Removes by their names what removeTree left of building_ (the new
  // folder before a commit, the old site after), where descriptors ran out.
  void removeLeft();
  // The file of the old site at `path` (relative to its top) as the earlier
  // run left it: a regular file of one name that still matches its record.
  Expected<const FileRecord*> unchangedOldFile(const std::string& path) const;
  // Writes the marker, with a record of every file the run made, as
  // `name` in the new folder.
  Expected<> writeMarker(const std::string& name);
  Expected<> giveOldAttributes();
  // Whether a name may be made in the new folder now: a failure once stop()
  // was called; otherwise the name is made, then doneMaking() called.
  Expected<> startMaking();
  void doneMaking();
  // On a terminating signal, before the new folder is removed: no name is
  // made in it after this returns, and what the run recorded is gone.
  void stop();

  std::string target_;    // the site's folder, symbolic links resolved
  std::string building_;  // the new folder while it is built; the old site after a commit
  int folder_;            // the new folder, open and locked
  int oldFolder_ = -1;    // the folder being replaced, open; -1 when there is none
  unsigned workers_ = 1;
  std::optional<SiteFolderAttributes> old_;
  // What the earlier run recorded of the files of the site being replaced,
  // by their paths, in order.
  std::vector<std::pair<std::string, FileRecord>> oldRecords_;
  // Its folders, and the names of its marker (a new one being put in place
  // when a run was stopped), which oldRecords_ does not hold.
  std::vector<std::string> oldFolders_;
  std::array<std::string, 2> oldMarkers_;
  const SiteLayout& layout_;
  TerminationCleanup* cleanup_;
  std::string shownName_;  // the folder as the user named it, for a message
  std::mutex making_;
  std::condition_variable idle_;  // no name being made
  unsigned makers_ = 0;           // under making_
  bool stopped_ = false;          // under making_
  std::uint64_t registration_ = 0;
  bool committed_ = false;
  // What the run made, relative to the top, in lists that threads take by
  // their ids, so that they seldom wait on each other.
  struct Written {
    std::mutex mutex;
    std::vector<std::string> names;
  };
  std::array<Written, 16> written_;
};

}  // namespace keldorscan
