#include "report/ReportWriter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/FatalError.hpp"

namespace keldorscan {

namespace {
// Buffered report bytes are handed to the destination in blocks of this size.
constexpr std::size_t kFlushSize = 1 << 16;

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

}  // namespace

ReportWriter::ReportWriter(std::unique_ptr<ReportDestination> destination)
    : destination_(std::move(destination)),
      // Room for a whole line with every byte marked and its line end,
      // beyond the flush size.
      pending_(std::make_unique_for_overwrite<char[]>(kFlushSize + 2 * kReportWidth + 2)) {}

void ReportWriter::writeReportLine() {
  const char* columns = line_.text().data();
  const std::size_t length = textLength(columns);
  char* out = pending_.get() + pendingSize_;
  if (hasControlByte(columns, length)) {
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
  pendingSize_ = static_cast<std::size_t>(out - pending_.get());
  if (pendingSize_ >= kFlushSize) flushPending();
}

void ReportWriter::flushPending() {
  // Handed over once, whatever the outcome: a failed write is never retried.
  const std::size_t size = pendingSize_;
  pendingSize_ = 0;
  if (!destination_->write({pending_.get(), size})) fatalFileError(FatalError::kReportWriteFailed);
}

void ReportWriter::closeReport() {
  if (closed_) return;
  flush();
  closed_ = true;
  if (!destination_->close()) fatalFileError(FatalError::kReportCloseFailed);
}

}  // namespace keldorscan
