#include "classic/SectionReader.hpp"

#include <algorithm>
#include <cstring>

#include "common/FileStatus.hpp"

namespace keldorscan {

SectionReader::SectionReader(MapFile& file, std::string_view inputName, Console& console)
    : pushOut_(console), bytes_(file, &pushOut_), inputName_(inputName), console_(console) {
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

void SectionReader::readBytes(std::uint32_t count, BufferPolicy policy) {
  if (policy == BufferPolicy::kClearFirst) clearBuffer();
  const std::size_t wanted = std::min<std::size_t>(count, kBufferSize);
  if (wanted == 0) return;
  const std::size_t got = bytes_.fill(position_, wanted);
  if (got > 0) {
    const std::uint8_t* from = bytes_.held(position_);
    if (got <= 8) {
      // Tiles, records and tags: a plain loop beats a library call here.
      for (std::size_t i = 0; i < got; ++i) buffer_[i] = from[i];
    } else {
      std::copy_n(from, got, buffer_.begin());
    }
    bufferDirty_ = std::max(bufferDirty_, got);
  }
  if (got < wanted) reportReadFailure(bytes_.endIsError() ? kStatusReadFailed : kStatusShortRead);
}

std::span<const std::uint8_t> SectionReader::heldEntries(std::size_t entrySize,
                                                         std::uint64_t count) {
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, MapBytes::kWindowSize / entrySize));
  // What the window holds is taken first; the file is read only when it
  // holds less than an entry.
  std::size_t got = std::min(bytes_.available(position_), wanted * entrySize);
  if (got < entrySize) got = bytes_.fill(position_, wanted * entrySize);
  return {bytes_.held(position_), got - got % entrySize};
}

void SectionReader::passEntries(std::size_t entrySize, std::size_t count, BufferPolicy policy) {
  if (count == 0) return;
  if (policy == BufferPolicy::kClearFirst) clearBuffer();
  // The buffer holds the last of them, as its own read would have left it.
  const std::uint8_t* last = bytes_.held(position_) + (count - 1) * entrySize;
  for (std::size_t i = 0; i < entrySize; ++i) buffer_[i] = last[i];
  bufferDirty_ = std::max(bufferDirty_, entrySize);
  position_ += count * entrySize;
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
  const MapBytes::TagSearch search = bytes_.findTag(position_ + 1, knownTags);
  position_ = search.offset;
  if (!search.found) {
    // Fewer than four bytes stand here: the read of the tag fails.
    nextTag();
    return;
  }
  // As nextTag leaves it: the tag's four bytes, then blanks.
  const std::uint8_t* from = bytes_.held(position_);
  clearBuffer();
  std::copy_n(from, 4, buffer_.begin());
  bufferDirty_ = 4;
  std::copy_n(from, 4, tag_.begin());
}

void SectionReader::reportReadFailure(std::int32_t status) {
  console_.show("ERROR READING FILE ");
  console_.showLine(inputName_);
  console_.show("FILE STATUS IS: ");
  console_.showLine(formatFileStatus(status));
  endOfInput_ = true;
}

}  // namespace keldorscan
