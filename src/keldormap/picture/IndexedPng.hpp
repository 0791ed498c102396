#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/ByteSink.hpp"

namespace keldorscan::keldormap {

// Why an image was not written whole; failed() is false when it was.
struct PngFailure {
  bool sinkRefused = false;  // the sink refused bytes: its own failure() says why
  std::string encoder;       // else the encoder's own reason
  bool failed() const { return sinkRefused || !encoder.empty(); }
};

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// An 8-bit indexed-colour PNG image written row by row, top to bottom, to a
// byte sink (a refused write ends the image; the sink is called from inside
// the PNG library, so it must not throw). The bytes depend only on the size, the palette and the
// rows: no time stamp or other chunk that changes between runs. Only one row is held at a time, so
// memory does not grow with the image.
class IndexedPng {
 public:
  // Width and height at least 1; the palette has 1 to 256 colours.
  IndexedPng(std::uint32_t width, std::uint32_t height, std::span<const Rgb> palette,
             ByteSink& sink);
  ~IndexedPng();
  IndexedPng(const IndexedPng&) = delete;
  IndexedPng& operator=(const IndexedPng&) = delete;

  // One row of `width` palette indices. After the last row the image is
  // complete. False once anything has failed (see `failure`); further rows
  // are then ignored.
  bool writeRow(std::span<const std::uint8_t> row);

  bool failed() const { return failure_.failed(); }
  // What went wrong; nothing while nothing has.
  const PngFailure& failure() const { return failure_; }

 private:
  struct Context;
  void fail(int error);
  static int writeToSink(void* png, void* user, void* bytes, std::size_t length);

  std::unique_ptr<Context> context_;
  ByteSink& sink_;
  bool sinkRefused_ = false;
  PngFailure failure_;
};

}  // namespace keldorscan::keldormap
