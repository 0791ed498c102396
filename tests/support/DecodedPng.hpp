#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

}  // namespace keldorscan::testing
