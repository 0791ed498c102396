#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "format/MapFormat.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan {

// The bytes of an open map file as its readers see them: read forward in
// large blocks into a window, so that reading a byte costs no system call.
// The classic reader and the map decoder both read through it.
class MapBytes {
 public:
  // Bytes of the map file held in memory at a time.
  static constexpr std::size_t kWindowSize = std::size_t{1} << 20;

  // Told before every read of the file, which may keep the run waiting, so
  // that a reader can first push out what its run has written so far.
  class ReadHook {
   public:
    virtual void beforeRead() = 0;

   protected:
    ~ReadHook() = default;
  };

  explicit MapBytes(MapFile& file, ReadHook* hook = nullptr);

  // Makes the window hold the bytes from `offset` on, as many of `count`
  // (at most kWindowSize) as the file has. Returns how many of them it
  // holds; they stand at held(offset).
  std::size_t fill(std::uint64_t offset, std::size_t count);
  // How many bytes from `offset` on the window holds now, without reading.
  std::size_t available(std::uint64_t offset) const {
    return offset >= start_ && offset <= start_ + size_
               ? static_cast<std::size_t>(start_ + size_ - offset)
               : 0;
  }
  // The window's bytes from `offset`, which a fill has made it hold.
  const std::uint8_t* held(std::uint64_t offset) const { return window_.get() + (offset - start_); }
  // Once a fill has come up short: whether a read error, rather than the
  // end of the file, stopped it.
  bool endIsError() const { return endIsError_; }

  // The first offset from `from` on at which one of `tags` stands whole;
  // when none does, the offset from which fewer than four bytes are left.
  // Examines the bytes many at a time.
  struct TagSearch {
    std::uint64_t offset = 0;
    bool found = false;
  };
  TagSearch findTag(std::uint64_t from, std::span<const Tag> tags);

 private:
  MapFile& file_;
  ReadHook* hook_;
  // The window: file bytes [start_, start_ + size_). Left uninitialised:
  // only the bytes that reads place in it are touched, so a small file
  // costs no more than its own size.
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
  // Once a block read has come up short, where the readable bytes end.
  bool endKnown_ = false;
  std::uint64_t endOffset_ = 0;
  bool endIsError_ = false;
};

}  // namespace keldorscan
