#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace keldorscan::keldormap {

// Where the bytes of an image go, piece by piece; false when they could not
// be written, which ends the image. It is called from inside the PNG
// library, so it reports a failure by its result and never throws.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// An 8-bit indexed-colour PNG image written row by row, top to bottom, to a
// byte sink. The bytes depend only on the size, the palette and the rows: no
// time stamp or other chunk that changes between runs. Only one row is held
// at a time, so memory does not grow with the image.
class IndexedPng {
 public:
  // Width and height at least 1; the palette has 1 to 256 colours.
  IndexedPng(std::uint32_t width, std::uint32_t height, std::span<const Rgb> palette,
             ByteSink sink);
  ~IndexedPng();
  IndexedPng(const IndexedPng&) = delete;
  IndexedPng& operator=(const IndexedPng&) = delete;

  // One row of `width` palette indices. After the last row the image is
  // complete. False once anything has failed (see `failure`); further rows
  // are then ignored.
  bool writeRow(std::span<const std::uint8_t> row);

  bool failed() const { return !failure_.empty(); }
  // What went wrong, empty while nothing has: the sink refused bytes, or the
  // library's own reason.
  const std::string& failure() const { return failure_; }

 private:
  struct Context;
  void fail(int error);

  std::unique_ptr<Context> context_;
  ByteSink sink_;
  bool sinkFailed_ = false;
  std::string failure_;
};

}  // namespace keldorscan::keldormap
