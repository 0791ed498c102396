#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "map/MapFormat.hpp"
#include "platform/Console.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan {

// The bytes of an open map file as its readers see them: read forward in
// large blocks into a window, so that reading a byte costs no system call.
// The classic reader and the map decoder both read through it.
//
// Once the file has shown itself larger than one block, the next block is
// read on a second thread while the current one is used, so that reading
// the file and looking at its bytes overlap. What every fill returns is
// what reading at that offset then would have returned: a block read that
// came up short, by the end of the file or by an error, ends the bytes
// there, as it does without the second thread.
class MapBytes {
 public:
  // Bytes of the map file read at a time, into a window of at least as many.
  static constexpr std::size_t kWindowSize = std::size_t{1} << 20;

  // `console`, when given, is pushed out before every read of the file, which
  // may keep the run waiting: what the run has written so far is out first.
  explicit MapBytes(MapFile& file, Console* console = nullptr);
  // Waits for a read under way on the second thread, and ends that thread.
  ~MapBytes();
  MapBytes(const MapBytes&) = delete;
  MapBytes& operator=(const MapBytes&) = delete;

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
  const std::uint8_t* held(std::uint64_t offset) const { return window_ + (offset - start_); }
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
  // A block of the file as one read of kWindowSize bytes left it, with room
  // in front for bytes carried over from the block before.
  struct Block {
    static constexpr std::size_t kCarryRoom = 4096;
    std::unique_ptr<std::uint8_t[]> room;
    std::uint64_t start = 0;
    std::size_t size = 0;
    bool failed = false;  // a read error, rather than the end of the file, ended it short
    std::uint8_t* bytes() const { return room.get() + kCarryRoom; }
    // Makes the room for the bytes.
    void makeRoom();
    // Fills the block from `offset` on: a window's worth of the file, going
    // on after partial reads, until the file ends or cannot be read further.
    void readFrom(MapFile& file, std::uint64_t offset);
  };

  class ReadAhead;

  // Reads the block at `offset` here and now; it becomes the window.
  void readHere(std::uint64_t offset);
  // Makes `block` the window from `offset` on, carrying the current
  // window's bytes before the block's start in front of it.
  void adopt(Block& block, std::uint64_t offset);
  // Starts reading the block after the window on the second thread, where
  // one can be had.
  void readNextAhead();

  MapFile& file_;
  Console* console_;
  // The block the window stands in, and the one the second thread reads
  // into. Left uninitialised: only the bytes that reads place in them are
  // touched, so a small file costs no more than its own size.
  Block current_;
  Block next_;
  std::unique_ptr<ReadAhead> readAhead_;
  bool aheadUnderWay_ = false;
  bool aheadUnavailable_ = false;  // no second thread or buffer could be had
  // The window: file bytes [start_, start_ + size_) at window_.
  const std::uint8_t* window_ = nullptr;
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
  // Once a block read has come up short, where the readable bytes end.
  bool endKnown_ = false;
  std::uint64_t endOffset_ = 0;
  bool endIsError_ = false;
};

}  // namespace keldorscan
