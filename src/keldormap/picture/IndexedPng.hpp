#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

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
  // complete. Fails once anything has failed, the image's start included,
  // and for every row after that: with the encoder's reason alone ("out of
  // memory"), which the caller names the image before, or with an empty
  // text where the sink refused bytes (its own failure() says why).
  Expected<> writeRow(std::span<const std::uint8_t> row);

 private:
  struct Context;
  void fail(int error);
  static int writeToSink(void* png, void* user, void* bytes, std::size_t length);

  std::unique_ptr<Context> context_;
  ByteSink& sink_;
  bool sinkRefused_ = false;
  std::optional<Failure> failure_;
};

}  // namespace keldorscan::keldormap
