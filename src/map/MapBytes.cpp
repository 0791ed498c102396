#include "map/MapBytes.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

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

// The second thread: it reads one block at a time, when asked, while the
// first uses the window. Only one of the two reads the file at a time.
class MapBytes::ReadAhead {
 public:
  explicit ReadAhead(MapFile& file) : file_(file), thread_([this] { run(); }) {}
  ~ReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Begins reading `block` from `offset`.
  void start(Block& block, std::uint64_t offset) {
    {
      const std::lock_guard lock(mutex_);
      job_ = &block;
      offset_ = offset;
    }
    changed_.notify_all();
  }

  // Returns once the read begun last has ended.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || job_ != nullptr; });
      if (job_ == nullptr) return;
      Block& block = *job_;
      const std::uint64_t offset = offset_;
      lock.unlock();
      block.readFrom(file_, offset);
      lock.lock();
      job_ = nullptr;
      changed_.notify_all();
    }
  }

  MapFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Block* job_ = nullptr;  // the block being read, until it has been
  std::uint64_t offset_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

void MapBytes::Block::makeRoom() {
  room = std::make_unique_for_overwrite<std::uint8_t[]>(kCarryRoom + kWindowSize);
}

void MapBytes::Block::readFrom(MapFile& file, std::uint64_t offset) {
  start = offset;
  size = 0;
  failed = false;
  while (size < kWindowSize) {
    const ByteRead read = file.readAt(offset + size, std::span(bytes() + size, kWindowSize - size));
    size += read.count;
    if (read.failed || read.count == 0) {
      failed = read.failed;
      break;
    }
  }
}

MapBytes::MapBytes(MapFile& file, Console* console) : file_(file), console_(console) {
  current_.makeRoom();
  window_ = current_.bytes();
}

MapBytes::~MapBytes() = default;

std::size_t MapBytes::fill(std::uint64_t offset, std::size_t count) {
  const std::uint64_t windowEnd = start_ + size_;
  if (offset >= start_ && offset <= windowEnd) {
    const std::size_t inWindow = static_cast<std::size_t>(windowEnd - offset);
    if (inWindow >= count || (endKnown_ && windowEnd >= endOffset_)) {
      return std::min(inWindow, count);
    }
  }
  if (endKnown_ && offset >= endOffset_) return 0;

  if (console_ != nullptr) console_->flush();
  bool adopted = false;
  if (aheadUnderWay_) {
    readAhead_->wait();
    aheadUnderWay_ = false;
    // The block read ahead follows the window: it serves a fill that starts
    // at most a few bytes before the window's end.
    if (next_.start == windowEnd && offset >= start_ && offset <= windowEnd &&
        windowEnd - offset <= Block::kCarryRoom) {
      adopt(next_, offset);
      adopted = true;
    }
  }
  if (!adopted) readHere(offset);
  readNextAhead();
  return std::min(size_, count);
}

void MapBytes::readHere(std::uint64_t offset) {
  current_.readFrom(file_, offset);
  window_ = current_.bytes();
  start_ = offset;
  size_ = current_.size;
  if (current_.size < kWindowSize) {
    endKnown_ = true;
    endOffset_ = offset + size_;
    endIsError_ = current_.failed;
  }
}

void MapBytes::adopt(Block& block, std::uint64_t offset) {
  const auto carried = static_cast<std::size_t>(block.start - offset);
  std::copy_n(held(offset), carried, block.bytes() - carried);
  std::swap(current_, block);
  window_ = current_.bytes() - carried;
  start_ = offset;
  size_ = carried + current_.size;
  if (current_.size < kWindowSize) {
    endKnown_ = true;
    endOffset_ = current_.start + current_.size;
    endIsError_ = current_.failed;
  }
}

void MapBytes::readNextAhead() {
  if (endKnown_ || aheadUnavailable_) return;
  if (!readAhead_) {
    // Without a second thread or its buffer the file is still read, block
    // after block, here.
    try {
      next_.makeRoom();
      readAhead_ = std::make_unique<ReadAhead>(file_);
    } catch (const std::exception&) {
      aheadUnavailable_ = true;
      next_.room.reset();
      return;
    }
  }
  readAhead_->start(next_, start_ + size_);
  aheadUnderWay_ = true;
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
