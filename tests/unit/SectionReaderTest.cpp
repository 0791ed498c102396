/*
 * Drives a section reader over in-memory files and checks its position, buffer, tag, end flag and
 * error text. Starting loads the first tag at position 0; after that a caller advances and reads
 * as separate steps, since a read leaves the position alone. A failed read does not throw: it sets
 * the end flag and puts a message with a status on the console. The search tests run findKnownTag
 * beside a plain byte-by-byte pass and require the same outcome from both.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "classic/SectionReader.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le32;
using fixtures::text;
using testing::MemoryConsole;
using testing::MemoryMapFile;

// Seven characters and 57 blanks make a name field of 64, which the error message shows with its
// blanks.
const std::string kName = std::string("map.pud") + std::string(57, ' ');

std::string failure(const char* status) {
  return "ERROR READING FILE " + kName + "\nFILE STATUS IS: " + status + "\n";
}

std::string bufferText(const SectionReader& reader, std::size_t count) {
  return std::string(reader.buffer().begin(), reader.buffer().begin() + count);
}

// The file and the console must be declared before the reader: members are initialised in
// declaration order, and the reader is constructed from both.
struct ReaderFixture {
  explicit ReaderFixture(Bytes bytes) : file(std::move(bytes)), reader(file, kName, console) {}
  MemoryMapFile file;
  MemoryConsole console;
  SectionReader reader;
};

TEST(SectionReaderReads, LandAtTheStartOfTheBufferAndLeaveTheRest) {
  ReaderFixture f(text("ABCDEFGH"));
  f.reader.start();
  EXPECT_EQ(bufferText(f.reader, 6), "ABCD  ");
  f.reader.advance(5);
  f.reader.readBytes(2, BufferPolicy::kKeepStale);
  // Position 5 holds "FG", which overwrites the first two bytes; "CD" is left from the read made
  // by start().
  EXPECT_EQ(bufferText(f.reader, 6), "FGCD  ");
  EXPECT_EQ(f.reader.position(), 5u);               // reads never move the position
  f.reader.readBytes(0, BufferPolicy::kKeepStale);  // reads nothing and succeeds
  EXPECT_FALSE(f.reader.endOfInput());
  // With a count of zero, clearing first still blanks the buffer.
  f.reader.readBytes(0, BufferPolicy::kClearFirst);
  EXPECT_EQ(bufferText(f.reader, 6), "      ");
  EXPECT_EQ(f.console.output, "");
}

TEST(SectionReaderReads, ShortReadKeepsTheBytesThatArrivedAndIsReported) {
  ReaderFixture f(text("ABCDEF"));
  f.reader.start();
  f.reader.advance(4);
  f.reader.readBytes(4, BufferPolicy::kKeepStale);
  // Only "EF" remains from position 4, so two bytes replace "AB" and the stale "CD" stays behind
  // them.
  EXPECT_EQ(bufferText(f.reader, 4), "EFCD");
  EXPECT_TRUE(f.reader.endOfInput());
  EXPECT_EQ(f.console.output, failure("+4610"));
  f.reader.advance(100);  // past the end, every read fails and is reported again
  f.reader.readBytes(1, BufferPolicy::kKeepStale);
  EXPECT_EQ(f.console.output, failure("+4610") + failure("+4610"));
}

TEST(SectionReaderReads, UnreadableBytesAreAFailedRead) {
  ReaderFixture f(text("ABCDEFGHIJ"));
  // Bytes 4 and 5 can still be read, so the buffer ends up as after a short read, but the status
  // is +4616 instead of +4610.
  f.file.unreadableFrom = 6;
  f.reader.start();
  f.reader.advance(4);
  f.reader.readBytes(4, BufferPolicy::kKeepStale);
  EXPECT_EQ(bufferText(f.reader, 4), "EFCD");
  EXPECT_EQ(f.console.output, failure("+4616"));
}

TEST(SectionReaderReads, AreCappedAtTheBuffer) {
  ReaderFixture f(join({text("DESC"), le32(100000), Bytes(5000, 'x')}));
  f.reader.start();
  f.reader.readSectionHeader();
  EXPECT_EQ(f.reader.position(), 8u);
  EXPECT_EQ(f.reader.sectionLength(), 100000u);
  f.reader.readPayload();  // 2048 of the 5000 bytes: no failure
  EXPECT_FALSE(f.reader.endOfInput());
  EXPECT_EQ(bufferText(f.reader, 2048), std::string(2048, 'x'));
  // The skip goes by the length field and not by the bytes read: 8 + 100000 = 100008, far beyond
  // the 5008 bytes of the file.
  f.reader.skipPayload();
  EXPECT_EQ(f.reader.position(), 100008u);
}

TEST(SectionReaderHeader, MissingLengthComesFromTheBlankBuffer) {
  ReaderFixture f(text("UNIT"));
  f.reader.start();
  f.reader.readSectionHeader();
  // No length bytes arrive, so the four blanks (0x20 each) are taken as the length. The position
  // still moves past all eight header bytes.
  EXPECT_EQ(f.reader.sectionLength(), 0x20202020u);
  EXPECT_EQ(f.reader.position(), 8u);
  EXPECT_EQ(f.console.output, failure("+4610"));
}

TEST(SectionReaderTags, NextTagKeepsTheOldTagWhenTheReadFails) {
  ReaderFixture f(text("TYPEAB"));
  f.reader.start();
  f.reader.advance(4);
  f.reader.nextTag();
  // The tag changes only after a complete read, while the buffer already shows the two bytes that
  // arrived, followed by blanks.
  EXPECT_EQ(f.reader.tag(), makeTag("TYPE"));
  EXPECT_EQ(bufferText(f.reader, 4), "AB  ");
  EXPECT_TRUE(f.reader.endOfInput());
}

// What passing over unknown bytes a step at a time finds: where the next
// known tag stands, or the position where the failed read happens.
struct Found {
  std::uint64_t position;
  Tag tag;
  // After a failed read the tag is the last one read whole, and the comparison covers it too.
  bool endOfInput;
  bool operator==(const Found&) const = default;
};

// The reference for the search. It steps before it looks, so a tag standing at the start position
// itself is passed over, and at least one read is made even when the reader is already past the
// end.
Found stepByStep(const Bytes& bytes, std::uint64_t from, std::span<const Tag> known,
                 std::optional<std::uint64_t> unreadableFrom = std::nullopt) {
  MemoryMapFile file(bytes);
  file.unreadableFrom = unreadableFrom;
  MemoryConsole console;
  SectionReader reader(file, kName, console);
  reader.start();
  reader.advance(from);
  do {
    reader.advance(1);
    reader.nextTag();
  } while (!reader.endOfInput() &&
           std::find(known.begin(), known.end(), reader.tag()) == known.end());
  return {reader.position(), reader.tag(), reader.endOfInput()};
}

// The setup matches stepByStep, so a difference can come only from findKnownTag. The text shown
// includes any failure that start() reported.
Found searched(const Bytes& bytes, std::uint64_t from, std::span<const Tag> known,
               std::string* shown = nullptr,
               std::optional<std::uint64_t> unreadableFrom = std::nullopt) {
  MemoryMapFile file(bytes);
  file.unreadableFrom = unreadableFrom;
  MemoryConsole console;
  SectionReader reader(file, kName, console);
  reader.start();
  reader.advance(from);
  reader.findKnownTag(known);
  if (shown) *shown = console.output;
  return {reader.position(), reader.tag(), reader.endOfInput()};
}

// Short names are filled with a blank to four bytes, and that blank must match: "VERx" is no tag,
// "VER " is one.
const Tag kKnown[] = {makeTag("TYPE"), makeTag("VER "), makeTag("DIM "), makeTag("ERA "),
                      makeTag("SIDE"), makeTag("UNIT"), makeTag("MTXM"), makeTag("DESC")};

TEST(SectionReaderSearch, FindsTagsAtAnyOffsetAndExactlyAsWritten) {
  struct Case {
    const char* bytes;
    std::uint64_t position;
  };
  const Case cases[] = {
      {"xxxUNITyy", 3}, {"xunitUNIT", 5},       {"VERxVER ", 4}, {"DIMDIM z", 3},
      {"SIDSIDE", 3},   {"xxxxxxxxxxERA ", 10}, {"ERA", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes bytes = text(c.bytes);
    EXPECT_EQ(searched(bytes, 0, kKnown), stepByStep(bytes, 0, kKnown));
  }
  EXPECT_EQ(searched(text("xxxUNITyy"), 0, kKnown).position, 3u);
}

TEST(SectionReaderSearch, ReportsOneFailedReadWhereFewerThanFourBytesRemain) {
  std::string shown;
  const Found found = searched(text("abcdefg"), 0, kKnown, &shown);
  // Of seven bytes, position 3 is the last with four bytes left, so the read at 4 fails.
  EXPECT_EQ(found.position, 4u);
  EXPECT_TRUE(found.endOfInput);
  EXPECT_EQ(shown, failure("+4610"));
  // Already past the end: the first step's read fails.
  EXPECT_EQ(searched(text("ab"), 10, kKnown, &shown).position, 11u);
  // The two-byte file fails once in start() and once at position 11.
  EXPECT_EQ(shown, failure("+4610") + failure("+4610"));
}

TEST(SectionReaderSearch, AgreesWithStepByStepOverManyWindows) {
  // The fixed seed gives the same bytes and starts on each run.
  std::mt19937 random(20261222);
  // Bytes drawn from the letters of the tags, so that near misses abound,
  // with whole tags dropped in at random, also across window edges.
  const std::string letters = "TYPEVRDIMASUNXCG ";
  Bytes bytes(3'000'000);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(letters[random() % letters.size()]);
  std::vector<std::uint64_t> starts = {0};
  for (std::uint64_t edge : {262144u, 786429u, 1048574u, 1048577u, 2097149u, 2999997u}) {
    const Tag& tag = kKnown[edge % std::size(kKnown)];
    // The tag begins two bytes before the edge and so lies across it. The search starts three
    // bytes before the tag, at edge - 5.
    std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(edge - 2));
    starts.push_back(edge - 5);
  }
  for (int i = 0; i < 40; ++i) starts.push_back(random() % bytes.size());
  for (const std::uint64_t start : starts) {
    SCOPED_TRACE(start);
    EXPECT_EQ(searched(bytes, start, kKnown), stepByStep(bytes, start, kKnown));
  }
}

// A file that cannot be read from part way through its second or third
// block of 1 MiB: the search stops where the readable bytes end, with one
// failed read (+4616), as a step-by-step pass does.
TEST(SectionReaderSearch, StopsWhereAFileBecomesUnreadablePastItsFirstWindow) {
  const Bytes bytes(3'000'000, 'x');
  for (const std::uint64_t unreadable : {1048576u, 1048579u, 1500000u, 2097153u}) {
    SCOPED_TRACE(unreadable);
    std::string shown;
    const Found found = searched(bytes, 0, kKnown, &shown, unreadable);
    EXPECT_EQ(found, stepByStep(bytes, 0, kKnown, unreadable));
    // A tag read at p needs the bytes up to p + 3, so the first to fail is at unreadable - 3: for
    // 1048579 that is 1048576.
    EXPECT_EQ(found.position, unreadable - 3);
    EXPECT_EQ(shown, failure("+4616"));
  }
}

}  // namespace
}  // namespace keldorscan
