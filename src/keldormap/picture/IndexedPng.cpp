#include "keldormap/picture/IndexedPng.hpp"

#include <spng.h>

#include <cstdlib>
#include <utility>

namespace keldorscan::keldormap {

struct IndexedPng::Context {
  spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
  ~Context() { spng_ctx_free(png); }
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

namespace {

// The compressor's effort: on map pictures, level 3 makes files 30 % smaller
// than level 1 for the same time, and level 6 about 25 % smaller again for
// twice the time (a 128 x 128 map with 2,000 units at scale 4: 24.6, 17.6
// and 13.4 KB).
constexpr int kCompressionLevel = 3;
// The compressor's hash table: 2^(5 + 7) entries instead of zlib's default
// 2^(8 + 7) stay in the cache, for 11 % fewer instructions and files 1 %
// larger on the same map.
constexpr int kMemoryLevel = 5;

}  // namespace

// The library's output callback: hands each piece to the sink.
int IndexedPng::writeToSink(void* /*png*/, void* user, void* bytes, std::size_t length) {
  auto& image = *static_cast<IndexedPng*>(user);
  if (image.sink_.write({static_cast<const char*>(bytes), length})) return 0;
  image.sinkRefused_ = true;
  return SPNG_IO_ERROR;
}

IndexedPng::IndexedPng(std::uint32_t width, std::uint32_t height, std::span<const Rgb> palette,
                       ByteSink& sink)
    : context_(std::make_unique<Context>()), sink_(sink) {
  spng_ctx* png = context_->png;
  if (png == nullptr) {
    failure_ = Failure{"out of memory"};
    return;
  }
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte colours{};
  colours.n_entries = static_cast<std::uint32_t>(palette.size());
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    colours.entries[i] = {palette[i].red, palette[i].green, palette[i].blue, 0};
  }
  // sRGB with the perceptual rendering intent (0), so that viewers show the
  // colours as chosen. Rows of an indexed image compress best unfiltered;
  // the picture's rows repeat, which the compressor finds in its window.
  int error = spng_set_png_stream(
      png,
      [](spng_ctx* context, void* user, void* bytes, std::size_t length) {
        return writeToSink(context, user, bytes, length);
      },
      this);
  if (error == 0) error = spng_set_ihdr(png, &header);
  if (error == 0) error = spng_set_plte(png, &colours);
  if (error == 0) error = spng_set_srgb(png, 0);
  if (error == 0) error = spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  if (error == 0) error = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
  if (error == 0) error = spng_set_option(png, SPNG_IMG_MEM_LEVEL, kMemoryLevel);
  if (error == 0) {
    error = spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  if (error != 0) fail(error);
}

IndexedPng::~IndexedPng() = default;

Expected<> IndexedPng::writeRow(std::span<const std::uint8_t> row) {
  if (!failure_) {
    const int error = spng_encode_row(context_->png, row.data(), row.size());
    // The last row finishes the image and is answered with "end of image".
    if (error == 0 || error == SPNG_EOI) return {};
    fail(error);
  }
  return tl::unexpected(*failure_);
}

void IndexedPng::fail(int error) {
  if (sinkRefused_) {
    failure_ = Failure{};
  } else if (error == SPNG_EMEM || error == SPNG_EZLIB_INIT) {
    // (The compressor that gets no memory is "zlib init error" to the
    // library.)
    failure_ = Failure{"out of memory"};
  } else {
    failure_ = Failure{spng_strerror(error)};
  }
}

}  // namespace keldorscan::keldormap
