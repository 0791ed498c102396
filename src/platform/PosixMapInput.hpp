#pragma once

#include <cstdint>
#include <string>

#include "platform/Expected.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// Where a pipe's bytes are held so that they can be read by offset: an
// unnamed file in `directory`, of at most `limit` bytes. A stream that goes
// on past the limit is refused, the rest of it left unread, so that an
// endless one cannot fill the disk.
struct HeldInput {
  static constexpr std::uint64_t kLimit = std::uint64_t{1} << 30;

  std::string directory;
  std::uint64_t limit = kLimit;
};

// Opens the map at `path` for reading only, without a lock. A pipe or a
// socket is read to its end first, and held. Fails with the reason alone
// (ToolPlatform::openMap).
Expected<OpenedMap> openPosixMap(const std::string& path, const HeldInput& held);
// The stamp of the regular file `path` names (ToolPlatform::fileStamp).
std::optional<FileStamp> posixFileStamp(const std::string& path);

// Standard input as a map: a regular file from where it stands, anything
// else held as a pipe is.
Expected<OpenedMap> openPosixStandardInput(const HeldInput& held);

// The whole of a list of paths at `name`, or of standard input for "-", up
// to `most` + 1 bytes (ToolPlatform::readPathList).
Expected<std::string> readPosixPathList(const std::string& name, std::size_t most);

}  // namespace keldorscan
