/*
 * Decodes a PNG held in memory so that tests can look at its pixels and header facts. Each libspng
 * step runs only if the one before it succeeded, and the first error ends as text in the result.
 * The chunk names come from a separate walk over the raw bytes, made only after a clean decode.
 */
#include "support/DecodedPng.hpp"

#include <spng.h>

#include <memory>

namespace keldorscan::testing {

namespace {

// The chunk types, read from the byte layout (length, type, data, CRC).
std::vector<std::string> chunkTypes(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> types;
  std::size_t at = 8;
  // The size is tested first so that the subtraction cannot wrap. After the 8-byte signature, a
  // chunk with 13 data bytes moves the position to 8 + 12 + 13 = 33.
  while (bytes.size() >= 12 && at <= bytes.size() - 12) {
    const std::uint64_t length = std::uint64_t{bytes[at]} << 24 |
                                 std::uint64_t{bytes[at + 1]} << 16 |
                                 std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    at += 12 + length;
  }
  return types;
}

}  // namespace

DecodedPng decodePng(std::span<const std::uint8_t> bytes) {
  DecodedPng image;
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(0), spng_ctx_free);
  int error = spng_set_png_buffer(png.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (error == 0) error = spng_get_ihdr(png.get(), &header);
  std::size_t size = 0;
  if (error == 0) error = spng_decoded_image_size(png.get(), SPNG_FMT_RGB8, &size);
  if (error == 0) {
    image.rgb.resize(size);
    error = spng_decode_image(png.get(), image.rgb.data(), size, SPNG_FMT_RGB8, 0);
  }
  // Reads the chunks after the image too, so that a damaged end is found.
  if (error == 0) error = spng_decode_chunks(png.get());
  // After an error the header fields keep their defaults, though rgb may already have its full
  // size.
  if (error != 0) {
    image.error = spng_strerror(error);
    return image;
  }
  image.width = header.width;
  image.height = header.height;
  image.colourType = header.color_type;
  image.bitDepth = header.bit_depth;
  image.chunks = chunkTypes(bytes);
  return image;
}

}  // namespace keldorscan::testing
