#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"
#include "platform/MapFile.hpp"
#include "platform/SortStorage.hpp"

namespace keldorscan {

class SiteOutput;
struct SiteLayout;

// Where a command's output goes: standard output, or a named file that
// takes the place of an old one only when the output is complete. Its
// failure() is why the last write or the commit failed; empty when the
// reader of a pipe has gone, which needs no message.
class Output : public ByteSink {
 public:
  // Ends the output; a named file then stands under its name, whole. False
  // when that failed.
  virtual bool commit() = 0;
  // Whether the output is a terminal, where nothing binary may go.
  virtual bool isTerminal() const { return false; }
};

// Who gave an output its name: the user, with -o, or the program (a
// picture's NAME.png beside its map, the files of a folder of outputs).
enum class OutputNaming { kByUser, kByProgram };

// What tells a regular file changed since it was last seen, as git's index
// keeps it: any write, truncation, new name or change of mode sets the change
// time, which no user can set back.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;  // since 1970 UTC
  std::int64_t changedNanoseconds = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A map file opened for reading only.
struct OpenedMap {
  std::unique_ptr<MapFile> file;
  std::uint64_t size = 0;
  // Its modification time in seconds since 1970 UTC; none for what was
  // held from a pipe.
  std::optional<std::int64_t> modified;
  // Its stamp, for a regular file last changed long enough before it was
  // opened that a later change cannot share the change time's tick (file
  // systems keep it to a second or two at worst); none otherwise.
  std::optional<FileStamp> stamp;
};

// A path that could not be walked, and why. Data, not a failure of the
// walk: a walk goes on past a folder it cannot read, and each such path
// becomes an input of its own with its error (a line, or an object that
// says "error"), in its turn among the maps found, while the others are
// read. An Expected would stop at the first.
struct WalkFailure {
  std::string path;
  std::string error;
};

// Which file a name or a descriptor leads to: two are one file when their
// device and inode are the same, whatever their names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool regular = false;  // a regular file, which an output would replace or add to

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
  }
  friend bool operator<(const FileIdentity& a, const FileIdentity& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  }
};

// What a walk of a directory found: the files, the paths that could not be
// walked, and the symbolic links it passed over.
struct DirectoryWalk {
  // Given before the walk: folders below the one named that it does not
  // enter (the site that a run makes inside the folder it walks).
  std::vector<FileIdentity> skipped;
  std::vector<std::string> files;
  std::vector<WalkFailure> failures;
  std::uint64_t linksPassedOver = 0;  // not followed, whatever they lead to
};

enum class PathKind { kMissing, kDirectory, kOther };

enum class StandardStream { kInput, kOutput };

// Everything keldormap needs from the operating system. The real one is
// PosixToolPlatform; tests put one of their own in its place.
class ToolPlatform {
 public:
  virtual ~ToolPlatform() = default;

  // Opens a map for reading only, without a lock: read-only files and
  // media do, and so does a map that another program holds. Fails with the
  // reason alone ("No such file or directory"): it is a map's own "error"
  // in JSON as it stands, and the caller names the path before it on a line.
  virtual Expected<OpenedMap> openMap(const std::string& path) = 0;
  // Standard input as a map file, read once to its end; fails as openMap.
  virtual Expected<OpenedMap> openStandardInput() = 0;
  // The stamp (OpenedMap::stamp) of the regular file `path` names, links
  // followed as openMap follows them, without opening it; none where it
  // has none, or cannot be found.
  virtual std::optional<FileStamp> fileStamp(const std::string& /*path*/) { return std::nullopt; }
  // The whole of a file that lists paths, or of standard input for "-", up
  // to `most` bytes (one longer, or one that never ends, gives `most` + 1
  // for the caller to refuse); or why it cannot be read ("lines.txt:
  // Permission denied", "standard input: Is a directory").
  virtual Expected<std::string> readPathList(const std::string& name, std::size_t most) = 0;
  virtual PathKind pathKind(const std::string& path) = 0;
  // The file `path` names, links followed (/dev/stdout and /dev/fd/N lead to
  // what the descriptor is); none when there is none.
  virtual std::optional<FileIdentity> fileIdentity(const std::string& path) = 0;
  // The file standard input or output is; none when it was closed at start.
  virtual std::optional<FileIdentity> standardIdentity(StandardStream which) = 0;
  // Adds to `walk` the regular files under `directory`, at any depth,
  // whose names end in `suffix` in any case, in no particular order.
  // Symbolic links are passed over and counted, or, with `followLinks`,
  // followed as find -L follows them: a link that leads to a folder the
  // walk is inside of is a loop, named as a failure.
  virtual void findFiles(const std::string& directory, std::string_view suffix, bool followLinks,
                         DirectoryWalk& walk) = 0;

  virtual Output& standardOutput() = 0;
  virtual bool standardOutputIsTerminal() = 0;
  virtual bool errorOutputIsTerminal() = 0;
  // Writes to the error output at once.
  virtual void writeError(std::string_view text) = 0;
  // The output named `path`, or the failure that names what is at fault,
  // path first, when there can be none. Where it goes:
  // - A regular file, or no file, is replaced atomically by a new file made
  //   in its folder, which takes its name on commit; dropped without a
  //   commit, it leaves nothing behind. The new file keeps the old one's
  //   owner, group, permission bits and access control list as far as the
  //   process may set them;
  //   set-user-ID and set-group-ID never survive a change of owner or group.
  // - Named by the user: a symbolic link stays a link, and the file it
  //   points to is replaced, or made when the link dangles; /dev/stdout,
  //   /dev/stderr, /dev/fd/N and /proc/self/fd/N are written through the
  //   descriptor the program was given (so that a shell's >> appends), and
  //   an existing device, FIFO or socket is written as it is: none of them
  //   is ever replaced or truncated.
  // - Named by the program: a symbolic link, device, FIFO or socket under
  //   the name is refused, never followed nor opened.
  virtual Expected<std::unique_ptr<Output>> createOutputFile(const std::string& path,
                                                             OutputNaming naming) = 0;

  // A new site laid out as `layout` says, to take the place of the folder
  // `folder` when committed (SiteOutput). The folder must be new, empty,
  // or a site whose every file a run wrote, and hold none of `maps`; after
  // the commit it has the owner, group, mode and access control lists it
  // had before. Up to `workers` threads at a time remove the site it
  // replaced. Fails with the path at fault first: a folder that must not be
  // replaced (a file that no run wrote, one of the maps, '.', a mount point)
  // and a system that failed alike.
  virtual Expected<std::unique_ptr<SiteOutput>> createSite(const std::string& folder,
                                                           std::span<const std::string> maps,
                                                           const SiteLayout& layout,
                                                           unsigned workers) = 0;

  virtual unsigned processorCount() = 0;
  // Before threads are made that may make outputs: what a terminating
  // signal removes is then watched for from the start (TerminationCleanup).
  virtual void startingThreads() {}
  // Where the classic report's unit sort keeps its work files.
  virtual SortStorage& sortStorage() = 0;
};

}  // namespace keldorscan
