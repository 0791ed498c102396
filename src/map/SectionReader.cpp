#include "map/SectionReader.hpp"

#include <algorithm>
#include <cstring>

#include "common/FileStatus.hpp"

namespace keldorscan {

namespace {

// Bytes of the map file held in memory at a time.
constexpr std::size_t kWindowSize = std::size_t{1} << 20;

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
// Where the processor has wider vectors the compiler makes a second version
// for them, chosen when the program starts.
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
[[gnu::target_clones("avx2", "default")]]
#endif
std::size_t
scanForTags(const std::uint8_t* data, std::size_t positions, std::span<const Tag> tags) {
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

}  // namespace

SectionReader::SectionReader(MapFile& file, std::string_view inputName, Console& console)
    : file_(file),
      inputName_(inputName),
      console_(console),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindowSize)) {
  buffer_.fill(' ');
}

void SectionReader::start() {
  position_ = 0;
  endOfInput_ = false;
  readBytes(4, BufferPolicy::kClearFirst);
  // The tag is taken even when the read failed.
  std::copy_n(buffer_.begin(), 4, tag_.begin());
}

void SectionReader::clearBuffer() {
  std::fill_n(buffer_.begin(), bufferDirty_, ' ');
  bufferDirty_ = 0;
}

std::size_t SectionReader::fillWindow(std::uint64_t offset, std::size_t count) {
  const std::uint64_t windowEnd = windowStart_ + windowSize_;
  if (offset >= windowStart_ && offset <= windowEnd) {
    const std::size_t held = static_cast<std::size_t>(windowEnd - offset);
    if (held >= count || (endKnown_ && windowEnd >= endOffset_)) return std::min(held, count);
  }
  if (endKnown_ && offset >= endOffset_) return 0;

  windowStart_ = offset;
  windowSize_ = 0;
  while (windowSize_ < kWindowSize) {
    const ByteRead read = file_.readAt(
        offset + windowSize_, std::span(window_.get() + windowSize_, kWindowSize - windowSize_));
    windowSize_ += read.count;
    if (read.failed || read.count == 0) {
      endKnown_ = true;
      endOffset_ = offset + windowSize_;
      endIsError_ = read.failed;
      break;
    }
  }
  return std::min(windowSize_, count);
}

void SectionReader::readBytes(std::uint32_t count, BufferPolicy policy) {
  if (policy == BufferPolicy::kClearFirst) clearBuffer();
  const std::size_t wanted = std::min<std::size_t>(count, kBufferSize);
  if (wanted == 0) return;
  const std::size_t got = fillWindow(position_, wanted);
  if (got > 0) {
    const std::uint8_t* from = window_.get() + (position_ - windowStart_);
    if (got <= 8) {
      // Tiles, records and tags: a plain loop beats a library call here.
      for (std::size_t i = 0; i < got; ++i) buffer_[i] = from[i];
    } else {
      std::copy_n(from, got, buffer_.begin());
    }
    bufferDirty_ = std::max(bufferDirty_, got);
  }
  if (got < wanted) reportReadFailure(endIsError_ ? kStatusReadFailed : kStatusShortRead);
}

void SectionReader::readSectionHeader() {
  advance(4);
  readBytes(4, BufferPolicy::kClearFirst);
  sectionLength_ = bufferWord(0) | static_cast<std::uint32_t>(bufferWord(2)) << 16;
  advance(4);
  clearBuffer();
}

void SectionReader::readPayload() {
  readBytes(sectionLength_, BufferPolicy::kClearFirst);
}

void SectionReader::nextTag() {
  readBytes(4, BufferPolicy::kClearFirst);
  if (!endOfInput_) std::copy_n(buffer_.begin(), 4, tag_.begin());
}

void SectionReader::findKnownTag(std::span<const Tag> knownTags) {
  std::uint64_t at = position_ + 1;
  for (;;) {
    if (fillWindow(at, 4) < 4) break;
    const std::size_t available = static_cast<std::size_t>(windowStart_ + windowSize_ - at);
    const std::size_t positions = available - 3;
    const std::uint8_t* from = window_.get() + (at - windowStart_);
    const std::size_t found = scanForTags(from, positions, knownTags);
    if (found < positions) {
      position_ = at + found;
      // As nextTag leaves it: the tag's four bytes, then blanks.
      clearBuffer();
      std::copy_n(from + found, 4, buffer_.begin());
      bufferDirty_ = 4;
      std::copy_n(from + found, 4, tag_.begin());
      return;
    }
    at += positions;
  }
  // Fewer than four bytes stand at `at`: the read of the tag there fails.
  position_ = at;
  nextTag();
}

void SectionReader::reportReadFailure(std::int32_t status) {
  console_.show("ERROR READING FILE ");
  console_.showLine(inputName_);
  console_.show("FILE STATUS IS: ");
  console_.showLine(formatFileStatus(status));
  endOfInput_ = true;
}

}  // namespace keldorscan
