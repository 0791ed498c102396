#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// A map document read a block at a time from `from` on, as RapidJSON's
// input stream. A byte past the end reads as NUL, which RapidJSON takes as
// the end; so does a NUL byte in the document, which the reader of the
// document tells apart by where the parse stopped (Tell() short of size).
class DocumentStream {
 public:
  using Ch = char;

  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  DocumentStream(MapFile& file, std::uint64_t size, std::uint64_t from = 0)
      : file_(file), size_(size), block_(kBlockSize), base_(from) {}

  Ch Peek() {
    if (at_ == end_) [[unlikely]] {
      refill();
      if (at_ == end_) return '\0';
    }
    return static_cast<Ch>(block_[at_]);
  }
  Ch Take() {
    if (at_ == end_) [[unlikely]] {
      refill();
      if (at_ == end_) return '\0';
    }
    return static_cast<Ch>(block_[at_++]);
  }
  std::size_t Tell() const { return static_cast<std::size_t>(base_ + at_); }
  // Never written: the reader copies its strings.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch /*c*/) {}
  void Flush() {}
  std::size_t PutEnd(Ch* /*begin*/) { return 0; }

  // Whether the file held fewer bytes than its size said.
  bool failed() const { return failed_; }

 private:
  [[gnu::noinline]] void refill() {
    base_ += end_;
    at_ = end_ = 0;
    if (base_ >= size_ || failed_) return;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - base_));
    const ByteRead read = file_.readAt(base_, std::span(block_).first(want));
    end_ = read.count;
    if (read.count < want) failed_ = true;
  }

  MapFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> block_;
  std::uint64_t base_ = 0;  // file offset of block_[0]
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

}  // namespace keldorscan::keldormap
