#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "format/MapBytes.hpp"
#include "format/MapFormat.hpp"
#include "platform/Console.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan {

// What a read does with the bytes that it does not deliver: a short read, or
// one shorter than an earlier one, leaves those bytes in the buffer. Some
// handlers rely on blanks there, others on the bytes of the read before.
enum class BufferPolicy {
  kClearFirst,  // the buffer is blank before the read
  kKeepStale,   // the bytes of earlier reads stay where this one ends
};

// The classic report's reader of the map file. It keeps the read position,
// a 2048-byte read buffer, the current tag and section length, and the
// end-of-input flag.
//
// Every read lands at the start of the buffer; reads never move the
// position, only advance() does. What a read leaves in the rest of the
// buffer is its BufferPolicy. A read that comes up short (or fails) is
// reported on the console and sets endOfInput, which is never cleared.
//
// The file's bytes come from MapBytes, so a one-byte read costs no system
// call.
class SectionReader {
 public:
  static constexpr std::size_t kBufferSize = 2048;

  // `inputName` is the 64-character name field, shown in read failures.
  SectionReader(MapFile& file, std::string_view inputName, Console& console);

  // position := 0, endOfInput := false, clearBuffer, read the first tag.
  void start();
  // Reads `count` bytes at the position (at most the buffer's size) into the
  // start of the buffer.
  void readBytes(std::uint32_t count, BufferPolicy policy);
  void advance(std::uint64_t n) { position_ += n; }
  // Past the tag, reads the length field, past it; leaves the buffer blank.
  void readSectionHeader();
  // Reads the payload, at most the buffer's size of it.
  void readPayload();
  // Advances by the whole declared section length.
  void skipPayload() { advance(sectionLength_); }
  // Reads the four bytes at the position; they become the tag unless the
  // read failed.
  void nextTag();

  // Entries read many at a time: the entries of `entrySize` bytes (at most
  // 8) from the position on that the file holds whole, at most `count` of
  // them. Empty when the next entry's read would fail; that read is then
  // made one entry at a time, so that it is reported in its place. Taking n
  // of them with passEntries leaves the reader as n rounds of
  // readBytes(entrySize, policy) and advance(entrySize) would.
  std::span<const std::uint8_t> heldEntries(std::size_t entrySize, std::uint64_t count);
  void passEntries(std::size_t entrySize, std::size_t count, BufferPolicy policy);

  // Passes over what is not a known section: the same as repeating
  // advance(1) and nextTag() until the tag is one of `knownTags` or input
  // has ended, but examines the bytes many at a time.
  void findKnownTag(std::span<const Tag> knownTags);

  std::uint64_t position() const { return position_; }
  const Tag& tag() const { return tag_; }
  std::uint32_t sectionLength() const { return sectionLength_; }
  bool endOfInput() const { return endOfInput_; }
  std::span<const std::uint8_t, kBufferSize> buffer() const { return buffer_; }
  std::uint8_t bufferByte(std::size_t offset) const { return buffer_[offset]; }
  // Buffer bytes `offset` and `offset + 1` as an unsigned little-endian number.
  std::uint16_t bufferWord(std::size_t offset) const {
    return static_cast<std::uint16_t>(buffer_[offset] | (buffer_[offset + 1] << 8));
  }

 private:
  void clearBuffer();
  void reportReadFailure(std::int32_t status);

  // What the run has shown goes out before each read of the file, which
  // may keep the run waiting.
  class ConsolePushOut final : public MapBytes::ReadHook {
   public:
    explicit ConsolePushOut(Console& console) : console_(console) {}
    void beforeRead() override { console_.flush(); }

   private:
    Console& console_;
  };

  ConsolePushOut pushOut_;
  MapBytes bytes_;
  std::string_view inputName_;
  Console& console_;

  std::uint64_t position_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_;
  // Buffer bytes from here on hold blanks, so clearBuffer need not touch them.
  std::size_t bufferDirty_ = 0;
  Tag tag_ = makeTag("    ");
  std::uint32_t sectionLength_ = 0;
  bool endOfInput_ = false;
};

}  // namespace keldorscan
