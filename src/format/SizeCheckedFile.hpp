#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/MapFile.hpp"

namespace keldorscan {

// A map file whose every read is checked against the size the file had when
// it was opened: a read that comes up short before that size, or that finds
// bytes past it, means that the file changed while it was read (another
// program truncated, rewrote or appended to it). The check costs a
// comparison per read; the reads themselves are passed on unchanged.
class SizeCheckedFile final : public MapFile {
 public:
  SizeCheckedFile(MapFile& file, std::uint64_t sizeAtOpen) : file_(file), size_(sizeAtOpen) {}

  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const ByteRead read = file_.readAt(offset, into);
    if (!read.failed) {
      const std::uint64_t expected =
          offset >= size_ ? 0 : std::min<std::uint64_t>(into.size(), size_ - offset);
      if (read.count != expected) changed_ = true;
    }
    return read;
  }
  bool close() override { return file_.close(); }

  // Whether a read so far has found the file other than its size at open.
  bool changed() const { return changed_; }

 private:
  MapFile& file_;
  std::uint64_t size_;
  bool changed_ = false;
};

}  // namespace keldorscan
