#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/ByteSink.hpp"

namespace keldorscan::testing {

// A PNG image decoded back to 8-bit RGB by the PNG library's reader, with
// the header facts and chunk names that the tests check.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colourType = -1;
  int bitDepth = 0;
  std::vector<std::uint8_t> rgb;    // width x height x 3
  std::vector<std::string> chunks;  // chunk types in file order
  std::string error;                // empty when the image decoded

  struct Colour {
    std::uint8_t red, green, blue;
    bool operator==(const Colour&) const = default;
  };
  Colour at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

DecodedPng decodePng(std::span<const std::uint8_t> bytes);

// Where a test's image goes: its bytes kept, and refused once `limit` are
// held.
class ImageSink final : public ByteSink {
 public:
  explicit ImageSink(std::size_t limit = std::numeric_limits<std::size_t>::max()) : limit_(limit) {}
  bool write(std::span<const char> piece) override {
    ++calls;
    if (bytes.size() >= limit_) return false;
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  }
  std::string failure() const override { return bytes.size() >= limit_ ? "refused" : ""; }

  std::vector<std::uint8_t> bytes;
  std::size_t calls = 0;  // writes, refused ones too

 private:
  std::size_t limit_;
};

}  // namespace keldorscan::testing
