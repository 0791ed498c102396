/*
 * Answers the tool's questions about files, streams and processors with POSIX calls, and hands the
 * larger jobs (reading maps, walking folders, making outputs and sites) to the platform's helpers.
 * What the constructor stores steers the later calls: the closed-descriptor flags turn standard
 * streams away or are passed on to the output makers, and the optional cleanup goes to each file
 * or site being made. Map input and standard input share one held-input setting.
 */
#include "platform/PosixToolPlatform.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixDirectoryWalk.hpp"
#include "platform/PosixIo.hpp"
#include "platform/PosixMapInput.hpp"
#include "platform/PosixOutputFile.hpp"
#include "platform/PosixSiteOutput.hpp"
#include "platform/ProcessorLimit.hpp"
#include "platform/TerminationCleanup.hpp"

namespace keldorscan {

// Members are initialised in the order the header declares them, which matters here: the parameter
// has been moved from, so the held input and the sort storage copy the member
// `temporaryDirectory_`, and the standard output is opened from `closed_` once that is set.
PosixToolPlatform::PosixToolPlatform(std::string temporaryDirectory,
                                     ClosedStandardDescriptors closed, TerminationCleanup* cleanup,
                                     std::uint64_t heldInputLimit)
    : temporaryDirectory_(std::move(temporaryDirectory)),
      heldInput_{temporaryDirectory_, heldInputLimit},
      closed_(closed),
      cleanup_(cleanup),
      sortStorage_(temporaryDirectory_),
      standardOutput_(openPosixStandardOutput(closed_)) {}

PosixToolPlatform::~PosixToolPlatform() = default;

Expected<OpenedMap> PosixToolPlatform::openMap(const std::string& path) {
  return openPosixMap(path, heldInput_);
}

// A standard input closed at start is read as none, as a closed standard
// output is written as none: /dev/null stands in for it, but its emptiness
// is no empty map or list of the user's.
Expected<OpenedMap> PosixToolPlatform::openStandardInput() {
  if (closed_.input) return failWith(errorText(EBADF));
  return openPosixStandardInput(heldInput_);
}

Expected<std::string> PosixToolPlatform::readPathList(const std::string& name, std::size_t most) {
  // Only the name "-" depends on standard input; a list in a named file is still read when
  // standard input was closed.
  if (name == "-" && closed_.input) return failWith("standard input: " + errorText(EBADF));
  return readPosixPathList(name, most);
}

PathKind PosixToolPlatform::pathKind(const std::string& path) {
  struct stat status {};
  // Links are followed, so a link to a folder counts as a folder. Every failure gives kMissing, be
  // it a dangling link or a parent folder that may not be searched.
  if (::stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  return S_ISDIR(status.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

namespace {

// An inode number is unique only within its device, so both are needed: two hard links to one file
// give equal pairs.
FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          S_ISREG(status.st_mode)};
}

}  // namespace

std::optional<FileStamp> PosixToolPlatform::fileStamp(const std::string& path) {
  return posixFileStamp(path);
}

std::optional<FileIdentity> PosixToolPlatform::fileIdentity(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identityOf(status);
}

std::optional<FileIdentity> PosixToolPlatform::standardIdentity(StandardStream which) {
  const bool input = which == StandardStream::kInput;
  // (What stands in for a closed one is /dev/null, which is no one's file.)
  if (input ? closed_.input : closed_.output) return std::nullopt;
  struct stat status {};
  if (::fstat(input ? STDIN_FILENO : STDOUT_FILENO, &status) != 0) return std::nullopt;
  return identityOf(status);
}

void PosixToolPlatform::findFiles(const std::string& directory, std::string_view suffix,
                                  bool followLinks, DirectoryWalk& walk) {
  findPosixFiles(directory, suffix, followLinks, walk);
}

Output& PosixToolPlatform::standardOutput() {
  return *standardOutput_;
}

bool PosixToolPlatform::standardOutputIsTerminal() {
  // False also for a stream closed at start, since /dev/null is no terminal.
  return ::isatty(STDOUT_FILENO) == 1;
}

bool PosixToolPlatform::errorOutputIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

void PosixToolPlatform::writeError(std::string_view text) {
  if (cleanup_ != nullptr) {
    cleanup_->writeUnlessStopping(STDERR_FILENO, text);
  } else {
    writeAll(STDERR_FILENO, text);
  }
}

Expected<std::unique_ptr<Output>> PosixToolPlatform::createOutputFile(const std::string& path,
                                                                      OutputNaming naming) {
  return createPosixOutputFile(path, naming, closed_, cleanup_);
}

Expected<std::unique_ptr<SiteOutput>> PosixToolPlatform::createSite(
    const std::string& folder, std::span<const std::string> maps, const SiteLayout& layout,
    unsigned workers) {
  // The site keeps `layout` by reference and the cleanup as a bare pointer, so both must outlive
  // it.
  return PosixSiteOutput::open(folder, maps, layout, cleanup_, workers);
}

void PosixToolPlatform::startingThreads() {
  if (cleanup_ != nullptr) cleanup_->arm();
}

unsigned PosixToolPlatform::processorCount() {
  return readProcessorLimit(affinityProcessorCount(), "/");
}

}  // namespace keldorscan
