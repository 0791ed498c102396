/*
 * Turns a map named by path or given on standard input into something that can be read at any
 * offset. The two opening functions look at what the descriptor is: a regular file is read in
 * place, while a stream is first copied to its end by holdStream. Either way the caller gets a
 * PosixReadOnlyMap, which owns its descriptor, and the size to read within. Opening by path and
 * posixFileStamp both take their stamp from settledStamp, so the two can be compared. The path
 * list goes another way, straight into a string in memory.
 */
#include "platform/PosixMapInput.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

class PosixReadOnlyMap final : public MapFile {
 public:
  PosixReadOnlyMap(int fd, std::uint64_t base) : fd_(fd), base_(base) {}

  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Reads by position and never moves the descriptor's own offset, which a duplicate of standard
    // input shares with the original.
    return readAllAt(fd_.get(), base_ + offset, into);
  }
  bool close() override { return fd_.close(); }

 private:
  OwnedDescriptor fd_;
  std::uint64_t base_;  // where the map starts in the file
};

// "1 GiB": a number of bytes in the largest binary unit that divides it.
std::string amountText(std::uint64_t bytes) {
  constexpr std::array<const char*, 4> kUnits = {" bytes", " KiB", " MiB", " GiB"};
  std::size_t unit = 0;
  // Divides only while nothing is lost: 3072 gives "3 KiB", but 1536 stays "1536 bytes". The test
  // on unit stops at the last entry of kUnits.
  while (unit + 1 < kUnits.size() && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + kUnits[unit];
}

// How long before its opening a file's last change must be for its stamp to
// tell every later change: two seconds, the coarsest tick of a file
// system's times.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The stamp of the regular file `status` describes, when it has settled.
std::optional<FileStamp> settledStamp(const struct stat& status) {
  struct timespec now {};
  // Goes by the change time, which setting the modification time back does not hide. A file
  // changed at 10.0 s and looked at when the clock says 11.5 s gets no stamp, since 10.0 > 9.5;
  // from 12.0 s on it gets one.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      nanoseconds(status.st_ctim) > nanoseconds(now) - kSettledNanoseconds) {
    return std::nullopt;
  }
  return FileStamp{.device = static_cast<std::uint64_t>(status.st_dev),
                   .inode = static_cast<std::uint64_t>(status.st_ino),
                   .size = static_cast<std::uint64_t>(status.st_size),
                   .modifiedNanoseconds = nanoseconds(status.st_mtim),
                   .changedNanoseconds = nanoseconds(status.st_ctim)};
}

// Copies what `from` delivers, to its end, into a new unnamed file: a
// pipe's bytes, so that they can be read by offset.
Expected<OpenedMap> holdStream(int from, const HeldInput& held) {
  const std::string& temporaryDirectory = held.directory;
  const int fd = openUnnamedFile(temporaryDirectory);
  if (fd < 0) {
    return failWith("cannot hold the input in " + temporaryDirectory + ": " + errorText(errno));
  }
  // Owns fd from here on, so that each failing return below closes it and the unnamed file goes
  // with it.
  auto file = std::make_unique<PosixReadOnlyMap>(fd, 0);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  std::uint64_t size = 0;
  for (;;) {
    const ssize_t got = ::read(from, block.get(), kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failWith(errorText(errno));
    if (got == 0) break;
    // Tested before the write, so the held file never outgrows the limit. size never exceeds the
    // limit, so the subtraction cannot wrap; a stream of exactly the limit passes, and one byte
    // more fails.
    if (static_cast<std::uint64_t>(got) > held.limit - size) {
      return failWith("more than " + amountText(held.limit) +
                      ": no more is held from a pipe or standard input; give the map as a file");
    }
    if (!writeAll(fd, {block.get(), static_cast<std::size_t>(got)})) {
      return failWith("cannot hold the input in " + temporaryDirectory + ": " + errorText(errno));
    }
    size += static_cast<std::uint64_t>(got);
  }
  OpenedMap opened;
  opened.file = std::move(file);
  opened.size = size;
  return opened;
}

}  // namespace

Expected<OpenedMap> openPosixMap(const std::string& path, const HeldInput& held) {
  // c_str() would end at the embedded zero byte, and a different file would be opened.
  if (path.find('\0') != std::string::npos) return failWith(errorText(EINVAL));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failWith(errorText(errno));
  OwnedDescriptor owned(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return failWith(errorText(errno));
  if (S_ISREG(status.st_mode)) {
    OpenedMap opened;
    opened.file = std::make_unique<PosixReadOnlyMap>(owned.release(), 0);
    opened.size = static_cast<std::uint64_t>(status.st_size);
    opened.modified = status.st_mtim.tv_sec;
    opened.stamp = settledStamp(status);
    return opened;
  }
  // Opening a folder for reading succeeds, so it has to be turned down here.
  if (S_ISDIR(status.st_mode)) return failWith(errorText(EISDIR));
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return holdStream(fd, held);
  return failWith("not a regular file");
}

std::optional<FileStamp> posixFileStamp(const std::string& path) {
  struct stat status {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return settledStamp(status);
}

Expected<OpenedMap> openPosixStandardInput(const HeldInput& held) {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
    // Read from where standard input stands, as a stream would be.
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    // The map closes its own duplicate, and standard input stays open.
    const int fd = ::dup(STDIN_FILENO);
    if (at >= 0 && fd >= 0) {
      OpenedMap opened;
      const auto base = static_cast<std::uint64_t>(at);
      const auto size = static_cast<std::uint64_t>(status.st_size);
      opened.file = std::make_unique<PosixReadOnlyMap>(fd, base);
      // With 100 bytes and a position of 30, 70 remain; a position past the end leaves an empty
      // map.
      opened.size = size > base ? size - base : 0;
      opened.modified = status.st_mtim.tv_sec;
      return opened;
    }
    if (fd >= 0) ::close(fd);
  }
  return holdStream(STDIN_FILENO, held);
}

Expected<std::string> readPosixPathList(const std::string& name, std::size_t most) {
  const auto failed = [&](int error) {
    return failWith((name == "-" ? std::string("standard input") : name) + ": " + errorText(error));
  };
  int fd = STDIN_FILENO;
  if (name != "-") {
    if (name.find('\0') != std::string::npos) return failed(EINVAL);
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(errno);
  }
  std::string bytes;
  // An owner of -1 closes nothing, which leaves standard input open.
  OwnedDescriptor owned(fd == STDIN_FILENO ? -1 : fd);
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  for (;;) {
    const std::size_t had = bytes.size();
    // (A file that never ends, /dev/zero or yes | ..., stops here too.)
    if (had > most) {
      // One byte over `most` tells the caller that the list was too long: with `most` 10 and 12
      // bytes read, 11 come back.
      bytes.resize(most + 1);
      return bytes;
    }
    bytes.resize(had + kBlock);
    const ssize_t got = ::read(fd, bytes.data() + had, kBlock);
    if (got < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (got <= 0) {
      const int error = errno;
      bytes.resize(had);
      if (got == 0) return bytes;
      return failed(error);
    }
    bytes.resize(had + static_cast<std::size_t>(got));
  }
}

}  // namespace keldorscan
