#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/FileStatus.hpp"

namespace keldorscan {

// The outcome of one positioned read: how many bytes arrived, and whether
// the file could not be read (as against simply ending).
struct ByteRead {
  std::size_t count = 0;
  bool failed = false;
};

// An open map file, read by byte offset. It is only ever read.
class MapFile {
 public:
  virtual ~MapFile() = default;
  // Reads up to into.size() bytes at `offset`. Fewer bytes than asked for
  // means the file ended (or, with `failed`, could not be read further).
  virtual ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Closes the file; false when the close failed.
  virtual bool close() = 0;
};

// The outcome of opening the map file: the open file, or the error number.
struct MapFileOpening {
  std::unique_ptr<MapFile> file;
  OpenError error = OpenError::kOtherFailure;
};

}  // namespace keldorscan
