#include "format/MapBytes.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace keldorscan {

namespace {

// The first three bytes of every known tag each fall in a range; a position
// whose bytes do not all fall in theirs holds no known tag and is passed over
// without comparing tags. (The last byte varies most among the tags and is
// left to the full comparison: three ranges pass few enough positions.) The
// test is plain byte arithmetic over a block of positions, so that the
// compiler applies it to many bytes at once.
struct TagFilter {
  static constexpr std::size_t kBytes = 3;
  std::array<std::uint8_t, kBytes> low{};
  std::array<std::uint8_t, kBytes> span{};

  explicit TagFilter(std::span<const Tag> tags) {
    std::array<std::uint8_t, kBytes> high{};
    low.fill(0xFF);
    for (const Tag& tag : tags) {
      for (std::size_t i = 0; i < kBytes; ++i) {
        const auto byte = static_cast<std::uint8_t>(tag[i]);
        low[i] = std::min(low[i], byte);
        high[i] = std::max(high[i], byte);
      }
    }
    for (std::size_t i = 0; i < kBytes; ++i) {
      span[i] = static_cast<std::uint8_t>(high[i] - low[i]);
    }
  }
};

bool isTagAt(const std::uint8_t* bytes, std::span<const Tag> tags) {
  return std::any_of(tags.begin(), tags.end(),
                     [&](const Tag& tag) { return std::memcmp(bytes, tag.data(), 4) == 0; });
}

// The first of `positions` offsets in `data` at which one of `tags` stands,
// or `positions` when there is none. `data` holds positions + 3 bytes.
// Compiled into each version of scanForTags below.
[[gnu::always_inline]] inline std::size_t scanForTagsIn(const std::uint8_t* data,
                                                        std::size_t positions,
                                                        std::span<const Tag> tags) {
  if (tags.empty()) return positions;
  const TagFilter filter(tags);
  constexpr std::size_t kBlock = 256;
  std::array<std::uint8_t, kBlock> mayHold;
  std::size_t i = 0;
  for (; i + kBlock <= positions; i += kBlock) {
    const std::uint8_t* block = data + i;
    std::uint8_t any = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
      std::uint8_t inRange = 1;
      for (std::size_t b = 0; b < TagFilter::kBytes; ++b) {
        inRange &= static_cast<std::uint8_t>(
            static_cast<std::uint8_t>(block[k + b] - filter.low[b]) <= filter.span[b]);
      }
      mayHold[k] = inRange;
      any |= inRange;
    }
    if (any == 0) continue;
    const std::uint8_t* const end = mayHold.data() + kBlock;
    for (const std::uint8_t* hit = mayHold.data();
         (hit = static_cast<const std::uint8_t*>(
              std::memchr(hit, 1, static_cast<std::size_t>(end - hit)))) != nullptr;
         ++hit) {
      const auto k = static_cast<std::size_t>(hit - mayHold.data());
      if (isTagAt(block + k, tags)) return i + k;
    }
  }
  for (; i < positions; ++i) {
    if (isTagAt(data + i, tags)) return i;
  }
  return positions;
}

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define KELDORSCAN_SCAN_AVX2 1

// The same for a processor with wider vectors.
[[gnu::target("avx2")]] std::size_t scanForTagsAvx2(const std::uint8_t* data, std::size_t positions,
                                                    std::span<const Tag> tags) {
  return scanForTagsIn(data, positions, tags);
}

// Whether the processor has AVX2 and the system keeps its registers. Asked
// at the first scan, where the compiler's own choice of a version
// (target_clones) asks at every program's start: under a virtual machine
// the processor's identification takes tens of microseconds, a part of a
// run of one map that needs no scan.
bool hasAvx2() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6U) != 6U) return false;  // the SSE and AVX registers kept
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
}
#endif

// The first of `positions` offsets in `data` at which one of `tags` stands,
// or `positions` when there is none. `data` holds positions + 3 bytes.
std::size_t scanForTags(const std::uint8_t* data, std::size_t positions,
                        std::span<const Tag> tags) {
#ifdef KELDORSCAN_SCAN_AVX2
  static const bool avx2 = hasAvx2();
  if (avx2) return scanForTagsAvx2(data, positions, tags);
#endif
  return scanForTagsIn(data, positions, tags);
}

}  // namespace

MapBytes::MapBytes(MapFile& file, ReadHook* hook)
    : file_(file),
      hook_(hook),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindowSize)) {}

std::size_t MapBytes::fill(std::uint64_t offset, std::size_t count) {
  // The bytes the window holds already, when they are all it can hold.
  const auto inWindow = [&]() -> std::optional<std::size_t> {
    const std::uint64_t windowEnd = start_ + size_;
    if (offset < start_ || offset > windowEnd) return std::nullopt;
    const std::size_t held = static_cast<std::size_t>(windowEnd - offset);
    if (held >= count || (endKnown_ && windowEnd >= endOffset_)) return std::min(held, count);
    return std::nullopt;
  };
  if (const auto held = inWindow()) return *held;
  if (endKnown_ && offset >= endOffset_) return 0;

  // Bytes passed over are read for the observer before the window moves on.
  if (observer_ != nullptr && observed_ < offset) {
    if (observeTo(offset) < offset) return 0;
    if (const auto held = inWindow()) return *held;
  }
  readWindow(offset);
  if (observer_ != nullptr) observeWindow();
  return std::min(size_, count);
}

void MapBytes::readWindow(std::uint64_t offset) {
  if (hook_ != nullptr) hook_->beforeRead();
  start_ = offset;
  // A read that gives less than it was asked for has met the file's end
  // (or a failure): the window then holds the last of the file.
  const ByteRead read = file_.readAt(offset, std::span(window_.get(), kWindowSize));
  size_ = read.count;
  if (read.failed || size_ < kWindowSize) {
    endKnown_ = true;
    endOffset_ = offset + size_;
    endIsError_ = read.failed;
  }
}

void MapBytes::observeWindow() {
  const std::uint64_t windowEnd = start_ + size_;
  if (observed_ < start_ || observed_ >= windowEnd) return;
  observer_->observe(
      {window_.get() + (observed_ - start_), static_cast<std::size_t>(windowEnd - observed_)});
  observed_ = windowEnd;
}

std::uint64_t MapBytes::observeTo(std::uint64_t end) {
  if (observer_ == nullptr) return 0;
  observeWindow();
  while (observed_ < end) {
    if (endKnown_ && observed_ >= endOffset_) break;
    readWindow(observed_);
    if (size_ == 0) break;
    observeWindow();
  }
  return std::min(observed_, end);
}

MapBytes::TagSearch MapBytes::findTag(std::uint64_t from, std::span<const Tag> tags) {
  std::uint64_t at = from;
  for (;;) {
    if (fill(at, 4) < 4) return {at, false};
    const std::size_t available = static_cast<std::size_t>(start_ + size_ - at);
    const std::size_t positions = available - 3;
    const std::size_t found = scanForTags(held(at), positions, tags);
    if (found < positions) return {at + found, true};
    at += positions;
  }
}

}  // namespace keldorscan
