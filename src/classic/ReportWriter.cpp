#include "classic/ReportWriter.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/FatalError.hpp"

namespace keldorscan {

namespace {
// Buffered report bytes are handed to the destination in blocks of this size.
constexpr std::size_t kFlushSize = 1 << 16;

// What a line's columns need to be written: how many there are up to the
// last one that is not a blank, and whether a byte among them is below 32,
// so that it needs its NUL mark in front.
struct LineText {
  std::size_t length = 0;
  bool hasControlByte = false;
};

#if defined(__SSE2__)

// Sixteen columns at a time, as bit masks: the blanks are passed over from
// the end, then the columns up to the length are tested for bytes below 32.
LineText scanLine(const char* columns) {
  constexpr std::size_t kBlock = 16;
  constexpr std::size_t kBlocks = kReportWidth / kBlock;
  const __m128i blanks = _mm_set1_epi8(' ');
  const __m128i highestControl = _mm_set1_epi8(31);
  const auto blockAt = [columns](std::size_t block) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + block * kBlock));
  };
  const auto nonBlanks = [&](std::size_t block) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(blockAt(block), blanks))) &
           0xFFFFu;
  };
  const auto below32 = [&](std::size_t block) {
    const __m128i bytes = blockAt(block);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes)));
  };

  LineText text;
  // The columns after the last whole block, one at a time.
  for (std::size_t i = kReportWidth; i > kBlocks * kBlock; --i) {
    if (columns[i - 1] != ' ') {
      text.length = i;
      break;
    }
  }
  std::size_t wholeBlocks = kBlocks;
  if (text.length == 0) {
    for (std::size_t block = kBlocks; block > 0; --block) {
      const unsigned used = nonBlanks(block - 1);
      if (used != 0) {
        text.length = (block - 1) * kBlock + static_cast<std::size_t>(std::bit_width(used));
        break;
      }
    }
    wholeBlocks = text.length / kBlock;
  }
  for (std::size_t block = 0; block < wholeBlocks; ++block) {
    if (below32(block) != 0) {
      text.hasControlByte = true;
      return text;
    }
  }
  for (std::size_t i = wholeBlocks * kBlock; i < text.length; ++i) {
    if (static_cast<unsigned char>(columns[i]) < 32) {
      text.hasControlByte = true;
      break;
    }
  }
  return text;
}

#else

// The number of columns up to the last one that is not a blank. Most lines
// end in a long run of blanks, which is passed over eight columns at a time.
std::size_t textLength(const char* columns) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  std::size_t length = kReportWidth;
  for (; length >= 8; length -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, columns + length - 8, 8);
    if (word != kEightBlanks) break;
  }
  while (length > 0 && columns[length - 1] == ' ') --length;
  return length;
}

// True when a byte of the first `length` columns is below 32, so that it
// needs its NUL mark in front. Such a byte has none of its top three bits
// set, which is tested eight bytes at a time.
bool hasControlByte(const char* columns, std::size_t length) {
  constexpr std::uint64_t kTopBits = 0xE0E0E0E0E0E0E0E0;
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, columns + i, 8);
    const std::uint64_t top = word & kTopBits;
    // A byte of `top` that is zero leaves its high bit set here.
    if (((top - kOnes) & ~top & kHighBits) != 0) return true;
  }
  for (; i < length; ++i) {
    if (static_cast<unsigned char>(columns[i]) < 32) return true;
  }
  return false;
}

LineText scanLine(const char* columns) {
  const std::size_t length = textLength(columns);
  return {length, hasControlByte(columns, length)};
}

#endif

}  // namespace

ReportWriter::ReportWriter(std::unique_ptr<ReportDestination> destination)
    : destination_(std::move(destination)),
      // Room for a whole line with every byte marked and its line end,
      // beyond the flush size.
      pending_(std::make_unique_for_overwrite<char[]>(kFlushSize + 2 * kReportWidth + 2)) {
  pendingRecord_.setFinished(pending_.get(), 0);
  destination_->keepOnTermination(pendingRecord_);
}

void ReportWriter::writeReportLine() {
  const char* columns = line_.text().data();
  const LineText text = scanLine(columns);
  const std::size_t length = text.length;
  char* out = pending_.get() + pendingSize_;
  if (text.hasControlByte) {
    for (std::size_t i = 0; i < length; ++i) {
      const char c = columns[i];
      if (static_cast<unsigned char>(c) < 32) *out++ = '\0';
      *out++ = c;
    }
  } else {
    // All columns are copied at once; the line end overwrites the first of
    // the trailing blanks.
    std::memcpy(out, columns, kReportWidth);
    out += length;
  }
  *out++ = '\r';
  *out++ = '\n';
  // The line is finished only once all its bytes are in place.
  pendingSize_ = static_cast<std::size_t>(out - pending_.get());
  pendingRecord_.setFinished(pendingSize_);
  if (pendingSize_ >= kFlushSize) flushPending();
}

void ReportWriter::flushPending() {
  bool written = false;
  {
    // Part of the bytes may be with the destination before the count is
    // reset: a signal meanwhile waits, so that none goes out twice.
    const PendingOutput::Change change(pendingRecord_);
    // Handed over once, whatever the outcome: a failed write is never
    // retried.
    const std::size_t size = pendingSize_;
    pendingSize_ = 0;
    written = destination_->write({pending_.get(), size});
    pendingRecord_.setFinished(0);
  }
  if (!written) fatalFileError(FatalError::kReportWriteFailed);
}

void ReportWriter::closeReport() {
  if (closed_) return;
  flush();
  closed_ = true;
  if (!destination_->close()) fatalFileError(FatalError::kReportCloseFailed);
}

}  // namespace keldorscan
