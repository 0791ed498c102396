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

  // Sees every byte of the file once, in file order, as it is first read:
  // a digest of the file (keldormap's SHA-256) made without a second read.
  class ByteObserver {
   public:
    virtual void observe(std::span<const std::uint8_t> bytes) = 0;

   protected:
    ~ByteObserver() = default;
  };

  explicit MapBytes(MapFile& file, ReadHook* hook = nullptr);

  // From now on, each byte read is shown to `observer` once, in file order;
  // a fill past bytes not yet shown reads them first.
  void observeWith(ByteObserver& observer) { observer_ = &observer; }
  // Shows the observer every byte up to `end` that it has not seen, reading
  // those that no fill has read. Returns how many bytes it has seen: fewer
  // than `end` when the file ended or could not be read first.
  std::uint64_t observeTo(std::uint64_t end);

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
  ByteObserver* observer_ = nullptr;
  std::uint64_t observed_ = 0;  // the observer has seen the bytes before this offset

  // Reads the window at `offset`, without regard to the observer.
  void readWindow(std::uint64_t offset);
  // Shows the observer what the window holds from observed_ on.
  void observeWindow();
};

}  // namespace keldorscan
