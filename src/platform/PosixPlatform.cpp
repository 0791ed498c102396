#include "platform/PosixPlatform.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

// A name the file system cannot take at all.
bool isUnusableName(const std::string& name) {
  return name.empty() || name.find('\0') != std::string::npos;
}

// The one place where the errors of opening the map file become the
// program's own error numbers.
OpenError openErrorFor(int error, const std::string& name) {
  switch (error) {
    case ENOENT: {
      // Missing file, or missing directory on the way to it.
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) return OpenError::kFileNotFound;
      const std::string directory = slash == 0 ? "/" : name.substr(0, slash);
      struct stat status {};
      if (::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return OpenError::kFileNotFound;
      }
      return OpenError::kDirectoryNotFound;
    }
    case ENOTDIR:
      return OpenError::kDirectoryNotFound;
    case EACCES:
    case EPERM:
      return OpenError::kAccessDenied;
    case EWOULDBLOCK:
      return OpenError::kInUse;
    case EMFILE:
    case ENFILE:
      return OpenError::kTooManyOpenFiles;
    case EROFS:
      return OpenError::kWriteProtected;
    case ENOMEDIUM:
    case ENXIO:
      return OpenError::kDriveNotReady;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return OpenError::kInvalidName;
    default:
      return OpenError::kOtherFailure;
  }
}

// Raises the soft limit of open files to at least 256, as far as the hard
// limit allows.
void raiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur >= 256) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 256 : std::min<rlim_t>(256, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Opens `name` and takes an exclusive lock on it at once, so that no other
// opening of it succeeds while it is held. -1 with errno set on failure.
int openLocked(const std::string& name, int flags) {
  int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    raiseOpenFileLimit();
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  }
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

class PosixMapFile final : public MapFile {
 public:
  explicit PosixMapFile(int fd) : fd_(fd) {}

  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    return readAllAt(fd_.get(), offset, into);
  }

  bool close() override { return fd_.close(); }

 private:
  OwnedDescriptor fd_;
};

class PosixReportFile final : public ReportDestination {
 public:
  PosixReportFile(int fd, TerminationSignals& signals) : fd_(fd), signals_(signals) {}

  bool write(std::span<const char> bytes) override { return writeAll(fd_.get(), bytes); }

  bool close() override { return fd_.close(); }

  // A report stopped by a signal holds every line written before it.
  void keepOnTermination(PendingOutput& pending) override { signals_.watch(pending, fd_.get()); }

 private:
  OwnedDescriptor fd_;
  TerminationSignals& signals_;
};

}  // namespace

bool PosixPlatform::isExistingFile(const std::string& name) {
  if (isUnusableName(name)) return false;
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

MapFileOpening PosixPlatform::openMapFile(const std::string& name) {
  MapFileOpening opening;
  if (isUnusableName(name)) {
    opening.error = OpenError::kInvalidName;
    return opening;
  }
  // The map file is held without sharing for the whole run: opened for
  // reading and writing and locked exclusively, so that no other run, nor a
  // program that takes the lock to write, changes it while it is read.
  // Nothing is ever written to it; the price is that a map the user may not
  // write cannot be opened (+4613).
  const int fd = openLocked(name, O_RDWR);
  if (fd < 0) {
    opening.error = openErrorFor(errno, name);
    return opening;
  }
  opening.file = std::make_unique<PosixMapFile>(fd);
  return opening;
}

std::unique_ptr<ReportDestination> PosixPlatform::openReportFile(const std::string& name) {
  if (isUnusableName(name)) return nullptr;
  // Not truncated on open: an existing file is emptied only once the lock
  // is ours, so a file that someone else holds is left as it is.
  const int fd = openLocked(name, O_WRONLY | O_CREAT);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || (S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixReportFile>(fd, signals_);
}

std::unique_ptr<ReportDestination> PosixPlatform::openPrinter(PrinterDevice device) {
  std::vector<std::string> command = spoolerCommand(printerQueues_.queueFor(device));
  // The client is found now, when the report is opened, though it is
  // started only once the report is complete.
  std::optional<std::string> program = findProgram(command.front(), std::getenv("PATH"));
  if (!program) return nullptr;
  const int reportFile = openUnnamedFile(temporaryDirectory_);
  if (reportFile >= 0) {
    return PrintSpooler::startAtClose(std::move(*program), std::move(command), reportFile,
                                      &signals_);
  }
  console_.flush();
  console_.showError(
      "keldorscan: no temporary file for the print job (TMPDIR): the report goes to lp as it "
      "is written, and a run stopped early may print part of it\n");
  return PrintSpooler::start(command);
}

}  // namespace keldorscan
