/*
 * Tests the turning of a binary map into a JSON document and back. The helpers dump and build run
 * the two directions over files in memory, and expectRoundTrip chains them, asking for the same
 * bytes and then the same document again. Documents and bytes written by hand cover what a round
 * trip cannot show: names, amounts, lengths left out and the exact wording of faults. A build can
 * hold the map in memory or make it in a work file on a second reading, and several tests run both
 * ways to show that the results agree.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/text/DocumentFields.hpp"
#include "keldormap/text/MapBuild.hpp"
#include "keldormap/text/MapDump.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan::keldormap {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::le32;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;

// A sink that keeps its bytes; writes fail past `capacity`.
class MemoryOutput final : public ByteSink {
 public:
  bool write(std::span<const char> bytes) override {
    // A write is taken whole or not at all: with a capacity of 1000 and 900 bytes held, a write of
    // 200 is refused and the 900 stay as they were.
    if (capacity && text.size() + bytes.size() > *capacity) return false;
    text.append(bytes.data(), bytes.size());
    return true;
  }
  std::string failure() const override { return "full"; }

  std::string text;
  // With no value set there is no limit.
  std::optional<std::size_t> capacity;
};

using document::DocumentValues;

// Dumps a map held in memory and returns the document's text. A failed dump is recorded without
// ending the test, and whatever was written up to then is returned.
std::string dump(const Bytes& bytes, DocumentLayout layout = DocumentLayout::kLine,
                 DocumentValues values = DocumentValues::kNames) {
  testing::MemoryMapFile file(bytes);
  MemoryOutput out;
  EXPECT_TRUE(dumpMapDocument(file, "m", bytes.size(), out, layout, false, nullptr, values));
  return out.text;
}

// Why no map was written: the failure's line, empty where the report's
// faults or the output say why.
std::optional<std::string> failureOf(const Expected<>& built) {
  // Success gives none, not an empty line. A test that expects "" therefore also proves that the
  // build failed.
  if (built) return std::nullopt;
  return built.error().text;
}

// What one build left behind. The bytes are whatever the output took, on failure too, so a test
// can check that nothing was written. Faults belong to the document and stop the build; problems
// belong to the map it describes and need not. Both lists hold the kept lines, which are capped,
// and not the full counts.
struct Built {
  std::optional<std::string> failure;  // none when the map was written
  Bytes bytes;
  std::vector<std::string> faults;
  std::vector<std::string> problems;
};

// `held`: the map made in memory as the document is checked, or not (then
// made in a work file in a second reading). Maps with problems are written
// unless `allowProblems` is false.
Built build(const std::string& document, bool held = true, bool allowProblems = true) {
  testing::MemoryMapFile file(Bytes(document.begin(), document.end()));
  MemoryOutput out;
  BuildReport report;
  testing::MemorySortStorage scratch;
  // A limit of 0 makes any map too large to be held, which forces the work file even for a map of
  // a few bytes. The options point to the scratch storage, so it has to live until buildMap
  // returns.
  const BuildOptions options{.mapHeldWhole = held ? kMapHeldWhole : 0,
                             .allowProblems = allowProblems,
                             .scratch = &scratch};
  const Expected<> built = buildMap(file, "doc", document.size(), out, report, options);
  return {failureOf(built), Bytes(out.text.begin(), out.text.end()), report.faults.kept,
          report.problems.kept};
}

std::string repeatedText(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t n = 0; n < times; ++n) text.append(piece);
  return text;
}

// build(dump(X)) is X, and the document of that is the same document;
// with names and with codes.
void expectRoundTrip(const Bytes& bytes, const std::string& name) {
  // The indented layout is tried with names alone, since layout and values are separate choices
  // and three pairs already use each setting of both.
  for (const auto& [layout, values] : {std::pair{DocumentLayout::kLine, DocumentValues::kNames},
                                       std::pair{DocumentLayout::kIndented, DocumentValues::kNames},
                                       std::pair{DocumentLayout::kLine, DocumentValues::kCodes}}) {
    const std::string document = dump(bytes, layout, values);
    const Built built = build(document);
    // These ASSERTs leave this function but not the test that called it. A caller that wants to
    // stop at the first bad map has to look at HasFatalFailure itself.
    ASSERT_EQ(built.failure, std::nullopt)
        << name << (built.faults.empty() ? "" : ": " + built.faults[0]) << "\n"
        << document;
    ASSERT_EQ(built.bytes, bytes) << name << "\n" << document;
    ASSERT_EQ(build(document, false).bytes, bytes) << name << ", in two readings";
    // The bytes alone are not enough: the document must also be stable, so that dumping a built
    // map changes nothing in the text a user has.
    ASSERT_EQ(dump(built.bytes, layout, values), document) << name;
  }
}

// A map of one section whose payload is a single 16-bit word, whatever the tag: small("VER ", 1)
// is an 8-byte header and 2 bytes of payload.
Bytes small(std::string_view tag, std::uint16_t rows) {
  return MapBuilder().section(tag, le16(rows)).bytes();
}

TEST(MapDocument, DumpOfASmallMapHasEachFieldNamed) {
  // Several sections are longer or shorter than their fields call for, to show where the rest
  // goes. OWNR has 16 bytes: eight become controllers and the others "hex", and code 3 stays a
  // number because it has no name. SGLD has 5 bytes: two words and one byte over. UNIT claims 24
  // bytes but holds 9, so its "length" is written out, one record is decoded and the ninth byte
  // goes to "hex". In that record owner 15 is shown as player 16, and value 40 as the amount
  // 100000, or 40 times 2500.
  const Bytes map =
      MapBuilder()
          .section("TYPE", join({text("MAP"), {0}}))
          .section("VER ", le16(17))
          .section("DIM ", join({le16(2), le16(3)}))
          .tiles({1, 2, 3, 4, 5, 6})
          .raw({0xEE, 0xEF})
          .section("OWNR", join({Bytes{5, 4, 6, 7, 3, 3, 3, 3}, repeat(9, 8)}))
          .section("SGLD", join({le16(2000), le16(65535), {1}}))
          .sectionWithLength("UNIT", 24, join({Bytes{1, 0, 2, 0, 92, 15, 40, 7}, {9}}))
          .bytes();
  // Written by hand from the bytes above.
  EXPECT_EQ(dump(map),
            "{\"sections\":[{\"tag\":\"TYPE\",\"text\":\"MAP\\u0000\"},"
            "{\"tag\":\"VER \",\"version\":17},"
            "{\"tag\":\"DIM \",\"rows\":2,\"columns\":3},"
            "{\"tag\":\"MTXM\",\"tiles\":[[1,2,3],[4,5,6]]},"
            "{\"gap\":\"eeef\"},"
            "{\"tag\":\"OWNR\",\"controller\":[\"person\",\"computer\",\"rescue-passive\","
            "\"rescue-active\",3,3,3,3],\"hex\":\"0909090909090909\"},"
            "{\"tag\":\"SGLD\",\"gold\":[2000,65535],\"hex\":\"01\"},"
            "{\"tag\":\"UNIT\",\"length\":24,\"units\":[{\"x\":1,\"y\":2,\"type\":\"Gold Mine\","
            "\"player\":16,\"amount\":100000,\"extra\":7}],\"hex\":\"09\"}]}\n");
  // Indented, and with --codes: codes and values in place of names and
  // amounts.
  EXPECT_EQ(
      dump(map, DocumentLayout::kIndented, DocumentValues::kCodes),
      "{\n"
      "  \"sections\": [\n"
      "    {\"tag\": \"TYPE\", \"text\": \"MAP\\u0000\"},\n"
      "    {\"tag\": \"VER \", \"version\": 17},\n"
      "    {\"tag\": \"DIM \", \"rows\": 2, \"columns\": 3},\n"
      "    {\"tag\": \"MTXM\", \"tiles\": [\n"
      "      [1, 2, 3],\n"
      "      [4, 5, 6]\n"
      "    ]},\n"
      "    {\"gap\": \"eeef\"},\n"
      "    {\"tag\": \"OWNR\", \"controller\": [5, 4, 6, 7, 3, 3, 3, 3], \"hex\": "
      "\"0909090909090909\"},\n"
      "    {\"tag\": \"SGLD\", \"gold\": [2000, 65535], \"hex\": \"01\"},\n"
      "    {\"tag\": \"UNIT\", \"length\": 24, \"units\": [\n"
      "      {\"x\": 1, \"y\": 2, \"type\": 92, \"player\": 16, \"value\": 40, \"extra\": 7}\n"
      "    ], \"hex\": \"09\"}\n"
      "  ]\n"
      "}\n");
}

// No string of a document holds more than a part's bytes, whatever the
// file: a long text or run of bytes is an array of parts.
TEST(MapDocument, LongTextsAndBytesAreArraysOfParts) {
  // The sizes try both sides of the 65536-byte part: the text leaves a short second part of three
  // letters, while the gap fills exactly two parts and must not be followed by an empty third.
  const Bytes map =
      MapBuilder().section("DESC", repeat('a', 65536 + 3)).raw(repeat(0xAB, 65536 * 2)).bytes();
  std::string hex;
  // Two digits stand for a byte, so a full part of hex is 131072 characters long.
  for (int n = 0; n < 65536; ++n) hex += "ab";
  EXPECT_EQ(dump(map), "{\"sections\":[{\"tag\":\"DESC\",\"text\":[\"" + std::string(65536, 'a') +
                           "\",\"aaa\"]},{\"gap\":[\"" + hex + "\",\"" + hex + "\"]}]}\n");
}

TEST(MapDocument, TextsAreCodePage437AndEveryByteComesBack) {
  // Holds each byte value once, including NUL, control characters, the quote and the backslash,
  // which JSON can carry only when escaped.
  Bytes all(256);
  for (std::size_t n = 0; n < all.size(); ++n) all[n] = static_cast<std::uint8_t>(n);
  const std::string document = dump(MapBuilder().section("DESC", Bytes{0x82, 'a', 0xDB}).bytes());
  // In code page 437 the byte 0x82 is é and 0xDB is a full block, written here as their UTF-8
  // bytes. The expected literal is broken before the "a" because a hex escape takes in all the hex
  // digits after it, and "a" is one.
  EXPECT_EQ(document,
            "{\"sections\":[{\"tag\":\"DESC\",\"text\":\"\xC3\xA9"
            "a\xE2\x96\x88\"}]}\n");
  expectRoundTrip(MapBuilder().section("TYPE", all).section("DESC", all).bytes(), "all bytes");
}

TEST(MapDocument, EveryKindOfFileComesBackByteForByte) {
  Bytes longText(200000, 'x');
  // The two odd bytes fall in the second and third parts of the text: one becomes several bytes of
  // UTF-8 and the other needs a backslash, so the parts of the document differ in length from the
  // bytes they stand for.
  longText[100000] = 0x80;
  longText[150000] = '"';
  // The damaged files matter as much as the sound ones. A DESC section that claims 900 bytes and
  // holds 2 has to come back with its false length, and bytes that belong to no section have to
  // come back in their place between the others.
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"fewer bytes than a header", {'T', 'Y', 'P'}},
      {"not a map", text("plain text, no map at all\n")},
      {"known section cut short by the end",
       MapBuilder().sectionWithLength("DESC", 900, text("ab")).bytes()},
      {"known section cut short by the next",
       MapBuilder().sectionWithLength("DESC", 900, text("ab")).section("VER ", le16(2)).bytes()},
      {"unknown section", MapBuilder().section("ZZZZ", text("payload")).bytes()},
      {"unprintable tag: a gap", join({{1, 2, 3, 4}, le32(0), small("VER ", 1)})},
      {"stray bytes at the end", join({small("VER ", 1), {7, 7, 7}})},
      {"tile map without a size", MapBuilder().tiles({1, 2, 3}).bytes()},
      {"tile map longer than its size", MapBuilder()
                                            .dimensions(1, 2)
                                            .section("MTXM", join({le16(1), le16(2), le16(3), {4}}))
                                            .bytes()},
      {"tile map of no columns", MapBuilder().dimensions(3, 0).tiles({1, 2}).bytes()},
      {"tile row cut short", MapBuilder()
                                 .dimensions(2, 3)
                                 .section("MTXM", join({le16(1), le16(2), le16(3), le16(4), {5}}))
                                 .bytes()},
      {"short sizes and words",
       MapBuilder().section("DIM ", {1, 2, 3}).section("VER ", {1}).section("ERA ", {}).bytes()},
      {"player sections of every length", MapBuilder()
                                              .section("SIDE", {})
                                              .section("AIPL", repeat(1, 20))
                                              .section("SOIL", {1, 2, 3})
                                              .bytes()},
      {"units and a remainder", MapBuilder().section("UNIT", repeat(0xFF, 8 * 3 + 5)).bytes()},
      {"text and hex longer than a part",
       MapBuilder().section("DESC", longText).section("QQQQ", repeat(0xAB, 150001)).bytes()},
      {"tags with quotes and backslashes", MapBuilder().section("\"\\/\"", text("x")).bytes()},
      {"the same section twice", join({small("VER ", 1), small("VER ", 2)})},
      {"a section of no payload", MapBuilder().section("TYPE", {}).section("UNIT", {}).bytes()},
  };
  // A failed ASSERT ends the helper's call for that case, so the cases after it still run.
  for (const auto& [name, bytes] : cases) expectRoundTrip(bytes, name);
}

// Maps made at random from the pieces a map holds, sound and damaged.
Bytes randomMap(std::mt19937& random) {
  static constexpr std::string_view kTags[] = {"TYPE", "VER ", "DESC", "ERA ", "DIM ",
                                               "SIDE", "OWNR", "AIPL", "SGLD", "SLBR",
                                               "SOIL", "MTXM", "UNIT", "ABCD"};
  // Gives a number from 0 up to but not including n. It divides by n, so n must not be 0.
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto randomBytes = [&](std::size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
  };
  MapBuilder map;
  // From 0 to 11 pieces: the empty map is among those tried.
  const std::size_t pieces = below(12);
  for (std::size_t n = 0; n < pieces; ++n) {
    const std::string_view tag = kTags[below(std::size(kTags))];
    // Stray bytes, a false length and a map size each come up one time in six; the other half are
    // sections with a true length but random payload.
    switch (below(6)) {
      case 0:
        map.raw(randomBytes(below(12)));
        break;
      case 1:
        // The claimed length is any 32-bit number against at most 39 bytes present, so it nearly
        // always runs past the section's real end.
        map.sectionWithLength(tag, static_cast<std::uint32_t>(random()), randomBytes(below(40)));
        break;
      case 2:
        // Sizes from 0 to 4 bring up maps without rows or columns often, and tile data that seldom
        // fits the size before it.
        map.dimensions(static_cast<std::uint16_t>(below(5)), static_cast<std::uint16_t>(below(5)));
        break;
      default:
        map.section(tag, randomBytes(below(3) == 0 ? below(300) : below(20)));
        break;
    }
  }
  // The size is tested before it is used as a bound, which keeps below from dividing by 0 on an
  // empty map. The cut lies below the full size, so it can fall inside a header or a payload.
  if (below(5) == 0 && map.size() > 0) map.cutAt(below(map.size()));
  return map.bytes();
}

TEST(MapDocument, ThousandsOfGeneratedMapsComeBackByteForByte) {
  // The fixed seed makes a failure come back on the next run, and the number in the name tells
  // which map it was.
  std::mt19937 random(20261225);
  for (int n = 0; n < 3000; ++n) {
    expectRoundTrip(randomMap(random), "generated map " + std::to_string(n));
    // Stops at the first map that fails; otherwise one fault could print thousands of documents.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(MapDocument, BuildComputesTheLengthsAHandWrittenDocumentLeavesOut) {
  // The keys stand out of their byte order on purpose: "columns" before "rows", "hex" before
  // "tiles", "extra" before "x". The bytes must follow the map's layout all the same.
  const std::string document = R"({"sections": [
      {"tag": "TYPE", "text": "KELDOR MAP"},
      {"tag": "DESC", "text": "Caf\u00e9 \u2588"},
      {"tag": "DIM ", "columns": 2, "rows": 1},
      {"hex": "ff", "tiles": [[7, 65535]], "tag": "MTXM"},
      {"gap": "0001"},
      {"tag": "SLBR", "lumber": [1000, 2]},
      {"tag": "UNIT", "units": [{"extra": 6, "x": 1, "y": 2, "type": 3, "player": 256, "value": 5}]},
      {"tag": "ERA ", "length": 7, "tileset": 2}
    ]})";
  const Built built = build(document);
  ASSERT_EQ(built.failure, std::nullopt) << (built.faults.empty() ? "" : built.faults[0]);
  // Worked out by hand: the tiles 7 and 65535 come before the extra byte FF, although "hex" was
  // given first. Player 256 is stored as owner 255, one less. The length 7 of ERA is written as
  // given over a payload of 2 bytes, while the other sections get the length of what they hold.
  const Bytes expected = MapBuilder()
                             .section("TYPE", text("KELDOR MAP"))
                             .section("DESC", Bytes{'C', 'a', 'f', 0x82, ' ', 0xDB})
                             .dimensions(1, 2)
                             .section("MTXM", join({le16(7), le16(65535), {0xFF}}))
                             .raw({0, 1})
                             .section("SLBR", join({le16(1000), le16(2)}))
                             .section("UNIT", Bytes{1, 0, 2, 0, 3, 255, 5, 6})
                             .sectionWithLength("ERA ", 7, le16(2))
                             .bytes();
  EXPECT_EQ(built.bytes, expected);
  // Written in a second reading, "hex" before "tiles" and "length" after
  // "tag" come out the same.
  EXPECT_EQ(build(document, false).bytes, expected);
}

// Names as info gives them, in any letter case, build the bytes of their
// codes; amounts the bytes of their values. (Codes by hand from the tables.)
TEST(MapDocument, BuildTakesNamesInAnyCaseAndAmountsAsInfoShowsThem) {
  struct Case {
    std::string section;
    Bytes bytes;
  };
  // Amounts are divided by 2500: 100000 gives the value 40, and 637500 gives 255, the largest a
  // byte holds. The type may be a name or a code, as with 93 and an amount of 0, and it may come
  // after the amount. Names and numbers can stand side by side in one list, and a list shorter
  // than eight players makes a payload just as short.
  const Case cases[] = {
      {R"({"tag": "ERA ", "tileset": "winter"})", MapBuilder().section("ERA ", le16(1)).bytes()},
      {R"({"tag": "ERA ", "tileset": "WASTELAND"})", MapBuilder().section("ERA ", le16(2)).bytes()},
      {R"({"tag": "SIDE", "race": ["orc", "Human", 7]})",
       MapBuilder().section("SIDE", Bytes{1, 0, 7}).bytes()},
      {R"({"tag": "OWNR", "controller": ["rescue-active", "PERSON", 3, "computer"]})",
       MapBuilder().section("OWNR", Bytes{7, 5, 3, 4}).bytes()},
      {R"({"tag": "AIPL", "ai": ["Sea-Attack", "air-attack", "passive"]})",
       MapBuilder().section("AIPL", Bytes{25, 26, 1}).bytes()},
      {R"({"tag": "UNIT", "units": [
          {"x": 3, "y": 4, "type": "gold mine", "player": 16, "amount": 100000, "extra": 0},
          {"x": 5, "y": 6, "type": "OIL PATCH", "player": 1, "amount": 637500, "extra": 1},
          {"amount": 0, "x": 1, "y": 2, "type": 93, "player": 2, "extra": 0},
          {"x": 0, "y": 0, "type": "Cho'gall", "player": 3, "value": 9, "extra": 2},
          {"x": 0, "y": 0, "type": "Wall", "player": 3, "value": 1, "extra": 2}]})",
       MapBuilder()
           .section("UNIT", join({Bytes{3, 0, 4, 0, 92, 15, 40, 0},
                                  Bytes{5, 0, 6, 0, 93, 0, 255, 1}, Bytes{1, 0, 2, 0, 93, 1, 0, 0},
                                  Bytes{0, 0, 0, 0, 49, 2, 9, 2}, Bytes{0, 0, 0, 0, 103, 2, 1, 2}}))
           .bytes()},
  };
  for (const Case& c : cases) {
    // (An editor's "$schema" beside the sections is passed over.)
    const std::string document =
        "{\"$schema\": \"keldormap-map.schema.json\", \"sections\": [" + c.section + "]}";
    // Both ways of building go through the same cases, since the second reading has to work out
    // names and amounts too.
    for (const bool held : {true, false}) {
      const Built built = build(document, held);
      ASSERT_EQ(built.failure, std::nullopt)
          << c.section << (built.faults.empty() ? "" : ": " + built.faults[0]);
      EXPECT_EQ(built.bytes, c.bytes) << c.section;
    }
  }
}

// Any spelling JSON has for an exact integer is that integer; a fraction, a
// negative number or one past 64 bits is none.
TEST(MapDocument, ANumberIsAWholeNumberInAnySpellingOfOne) {
  using Value = std::optional<std::uint64_t>;
  // The answer must be exact: 2500e-2 is 25, but 25e-1 is 2.5 and so none. The largest value,
  // 18446744073709551615, cannot be represented by a double, which would round it up to the next
  // power of two, so a conversion through floating point would fail here. The exponents of twelve
  // digits do not fit 32 bits, and they must still give 0 for a zero and none for a 1.
  const struct {
    std::string_view text;
    Value value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"0.0", 0},
      {"-0.0e5", 0},
      {"0e999999999999", 0},
      {"17", 17},
      {"1.0", 1},
      {"1e2", 100},
      {"1E+2", 100},
      {"2.5e1", 25},
      {"2500e-2", 25},
      {"65535.000", 65535},
      {"18446744073709551615", 18446744073709551615U},
      {"1.8446744073709551615e19", 18446744073709551615U},
      {"18446744073709551616", std::nullopt},
      {"1e20", std::nullopt},
      {"1.5", std::nullopt},
      {"25e-1", std::nullopt},
      {"-1", std::nullopt},
      {"-1e2", std::nullopt},
      {"1e-999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(document::wholeNumber(c.text), c.value) << c.text;

  // The same spellings through a whole build: 1.0 and 1e0 are stored as 1, -0 as no rows and 2E1
  // as 20 columns.
  const Built built = build(R"({"sections": [{"tag": "VER ", "version": 1.0},
      {"tag": "ERA ", "tileset": 1e0}, {"tag": "DIM ", "rows": -0, "columns": 2E1}]})");
  ASSERT_EQ(built.failure, std::nullopt) << (built.faults.empty() ? "" : built.faults[0]);
  EXPECT_EQ(
      built.bytes,
      MapBuilder().section("VER ", le16(1)).section("ERA ", le16(1)).dimensions(0, 20).bytes());
}

TEST(MapDocument, EachFaultOfADocumentIsALineWithItsPlace) {
  struct Case {
    // Some documents go just past a limit. A string of 131074 digits is two over the longest
    // allowed, and still even, so it draws no fault about odd digits. A row of one 0 and 65535
    // more holds 65536 tiles, and the fault names index 65535, the first too many. A number of 309
    // nines is beyond the range of a double.
    std::string document;
    // The lines are compared whole and in order. What can be judged only once an entry is complete
    // comes after its other faults: a missing "value", or "tiles" in a TYPE section, even where
    // "tiles" stood first.
    std::vector<std::string> faults;
  };
  // In the long line cut around its fault, the column counts bytes and the caret counts
  // characters. The quote that opens "hex" is byte 116, as 39 bytes come before the text, then 70
  // letters, two é of 2 bytes each, a quote and a space. The caret has 60 characters before it,
  // after the dots: 56 letters, two é, the quote and the space. The documents with a NUL byte are
  // given with their length, since a plain literal would end at that byte.
  const std::vector<Case> cases = {
      {R"({"sections": [{"tag": "MTXM", "tiles": [[1], [2, 3, 4, 5, 6, 70000]]}]})",
       {"sections[0] (MTXM).tiles[1][5]: 70000 is not a tile value (0 to 65535)"}},
      {R"({"sections": [{"tag": "VER ", "version": -1}, {"tag": "ERA ", "tileset": 1.5}]})",
       {"sections[0] (VER ).version: -1 is not a version value (0 to 65535)",
        "sections[1] (ERA ).tileset: 1.5 is not a tileset value (0 to 65535)"}},
      {R"({"sections": [{"tag": "TYPE", "text": "\u4e2d"}, {"tag": "TYP"}, {"tag": 5}]})",
       {"sections[0] (TYPE).text: U+4E2D is not a character of code page 437",
        "sections[1].tag: \"TYP\" is not a tag: a tag is 4 characters",
        "sections[2].tag: a number where a tag (a string of 4 characters) belongs"}},
      // The tag, wherever it stands in its entry.
      {R"({"sections": [{"hex": "0", "tiles": 1, "tag": "MTXM"}, {"hex": "0", "tag": 1}]})",
       {"sections[0] (MTXM).hex: an odd number of hexadecimal digits: two make a byte",
        "sections[0] (MTXM).tiles: a number where an array of rows of tile values belongs",
        "sections[1].hex: an odd number of hexadecimal digits: two make a byte",
        "sections[1].tag: a number where a tag (a string of 4 characters) belongs"}},
      {R"({"sections": [{"gap": "abc"}, {"gap": "zz"}, {"gap": "00", "tag": "TYPE"}]})",
       {"sections[0].gap: an odd number of hexadecimal digits: two make a byte",
        "sections[1].gap: character 0 is not a hexadecimal digit",
        "sections[2] (TYPE): a gap entry holds \"gap\" alone"}},
      {R"({"sections": [{"tag": "TYPE", "tiles": [], "tiels": 1, "text": "a", "text": "b"}]})",
       {"sections[0] (TYPE): unknown field \"tiels\"", "sections[0] (TYPE).text: given twice",
        "sections[0] (TYPE): \"tiles\" is not a field of a \"TYPE\" section"}},
      {R"({"sections": [{"tag": "UNIT", "units": [{"x": 1, "y": 70000, "type": 3, "player": 0}]}]})",
       {"sections[0] (UNIT).units[0].y: 70000 is not a unit's y (0 to 65535)",
        "sections[0] (UNIT).units[0].player: 0 is not a player (1 to 256)",
        "sections[0] (UNIT).units[0]: no \"value\"", "sections[0] (UNIT).units[0]: no \"extra\""}},
      {R"({"sections": [{"tag": "SIDE", "race": [1, 2, 3, 4, 5, 6, 7, 8, 256]}, {"tag": "DIM ", "rows": 1}]})",
       {"sections[0] (SIDE).race[8]: a section has 8 players' entries: the bytes after them go in "
        "\"hex\"",
        "sections[1] (DIM ): \"rows\" without \"columns\""}},
      {R"({"sections": {}, "extra": null})",
       {"sections: an object where an array of entries belongs",
        "document: unknown field \"extra\"", "document: no \"sections\""}},
      {R"({"sections": [{"tag": "UNIT", "length": 4294967296}, null, [], "x"]})",
       {"sections[0] (UNIT).length: 4294967296 is not a section length (0 to 4294967295)",
        "sections[1]: null where an entry (an object) belongs",
        "sections[2]: an array where an entry (an object) belongs",
        "sections[3]: a string where an entry (an object) belongs"}},
      // JSON that does not parse: the line, and a caret under the column.
      {"{\"sections\": [\n  {\"tag\": \"TYPE\",}\n]}",
       {"line 2, column 18: Missing a name for object member.\n"
        "    {\"tag\": \"TYPE\",}\n"
        "                   ^"}},
      {"", {"line 1, column 1: The document is empty.\n  \n  ^"}},
      // A long line is cut around the column; a character of several bytes
      // takes one column of the caret's line.
      {"{\"sections\": [{\"tag\": \"DESC\", \"text\": \"" + std::string(70, 'a') +
           "\xC3\xA9\xC3\xA9\" \"hex\": \"00\"}]}",
       {"line 1, column 116: Missing a comma or '}' after an object member.\n"
        "  ..." +
        std::string(56, 'a') + "\xC3\xA9\xC3\xA9\" \"hex\": \"00\"}]}\n" + "  " +
        std::string(3 + 60, ' ') + "^"}},
      // Something after the document, behind a NUL byte.
      {std::string("{\"sections\": []}\n\0garbage{{{", 28),
       {"line 2, column 1: a NUL byte, which a JSON document does not hold: the document ends "
        "before it, or nothing may follow it\n"
        "   garbage{{{\n"
        "  ^"}},
      {std::string("{\"sections\": [\0]}", 17),
       {"line 1, column 15: a NUL byte, which a JSON document does not hold\n"
        "  {\"sections\": [ ]}\n"
        "                ^"}},
      // Values past what a document holds, by their place.
      {"{\"sections\": [{\"tag\": \"MTXM\", \"tiles\": [[1, " + std::string(309, '9') + "]]}]}",
       {"sections[0] (MTXM).tiles[0][1]: a number too large for any value of a map"}},
      {"{\"sections\": [{\"tag\": \"ABCD\", \"hex\": [\"00\", \"" + std::string(131074, '0') +
           "\"]}]}",
       {"sections[0] (ABCD).hex[1]: a string of more than 131072 characters, longer than any a "
        "document holds (a long text or hex is an array of strings)"}},
      {"{\"sections\": [{\"tag\": \"DESC\", \"text\": \"" + std::string(3 << 20, 'a') + "\"}]}",
       {"sections[0] (DESC).text: a string or number of more than 131072 characters, longer than "
        "any a document holds (a long text or hex is an array of strings)"}},
      {"{\"sections\": [{\"tag\": \"MTXM\", \"tiles\": [[0" + repeatedText(",0", 65535) + "]]}]}",
       {"sections[0] (MTXM).tiles[0][65535]: a row of more than 65535 tiles: no map row holds "
        "more"}},
      {R"({"sections": [{"tag": "ABCD", "hex": ["00", "0", 1]}, {"gap": [[]]}]})",
       {"sections[0] (ABCD).hex[1]: an odd number of hexadecimal digits: two make a byte",
        "sections[0] (ABCD).hex[2]: a number where a string belongs",
        "sections[1].gap[0]: an array where a string belongs"}},
      {"[]", {"document: an array where an object belongs"}},
      {R"({"$schema": 1, "sections": "x", "$schema": "y"})",
       {"$schema: a number where a string belongs",
        "sections: a string where an array of entries belongs", "$schema: given twice",
        "document: no \"sections\""}},
      // Names that stand for no code, and amounts that no value gives.
      {R"({"sections": [{"tag": "ERA ", "tileset": "summer"}, {"tag": "SGLD", "gold": ["orc"]}]})",
       {"sections[0] (ERA ).tileset: \"summer\" is not a tileset name (keldormap(1) lists them), "
        "nor a number",
        "sections[1] (SGLD).gold[0]: a string where a number belongs"}},
      {R"({"sections": [{"tag": "SIDE", "race": ["orc", "person"]}]})",
       {"sections[0] (SIDE).race[1]: \"person\" is not a race name (keldormap(1) lists them), "
        "nor a number"}},
      {R"({"sections": [{"tag": "UNIT", "units": [
          {"x": 1, "y": 2, "type": "Gold Mine", "player": 1, "amount": 1000, "extra": 0},
          {"x": 1, "y": 2, "type": 93, "player": 1, "amount": 640000, "extra": 0},
          {"x": 1, "y": 2, "type": "Farm", "player": 1, "amount": 2500, "extra": 0}]}]})",
       {"sections[0] (UNIT).units[0]: 1000 is not an amount a value gives (0 to 637500 by 2500): "
        "the nearest are 0 and 2500",
        "sections[0] (UNIT).units[1]: 640000 is not an amount a value gives (0 to 637500 by "
        "2500): the nearest is 637500",
        "sections[0] (UNIT).units[2]: \"amount\" is for a gold mine or an oil patch (types 92 "
        "and 93): give \"value\""}},
      {R"({"sections": [{"tag": "UNIT", "units": [
          {"x": 1, "y": 2, "type": 92, "player": 1, "amount": 2500, "value": 1, "extra": 0},
          {"x": 1, "y": 2, "type": "Farmhouse", "player": 1, "value": 1, "extra": 0}]}]})",
       {"sections[0] (UNIT).units[0]: \"value\" and \"amount\": give one",
        "sections[0] (UNIT).units[1].type: \"Farmhouse\" is not a unit type name (keldormap(1) "
        "lists them), nor a number"}},
  };
  for (const Case& c : cases) {
    const Built built = build(c.document);
    // An empty line and not none: the build failed, and the faults tell why.
    EXPECT_EQ(built.failure, "") << c.document;
    EXPECT_EQ(built.faults, c.faults) << c.document;
    // One fault is enough to keep any byte from being written, even where other entries are sound.
    EXPECT_TRUE(built.bytes.empty()) << c.document;
  }
}

TEST(MapDocument, HostileDocumentsEndQuicklyWithFaults) {
  // One clock covers the whole test up to its last line. It is a steady clock, so a change of the
  // system time does not disturb the limit.
  const auto started = std::chrono::steady_clock::now();
  // Deep nesting: stopped at a bounded depth, whatever follows.
  const Built deep =
      build("{\"sections\": [{\"tag\": \"ABCD\", \"hex\": " + std::string(1000000, '[') + "}]}");
  EXPECT_EQ(deep.failure, "");
  ASSERT_FALSE(deep.faults.empty());
  // The first bracket opens the array that "hex" may be; the second is its first element, and that
  // is what the fault names.
  EXPECT_EQ(deep.faults[0], "sections[0] (ABCD).hex[0]: an array where a string belongs");
  // Huge numbers, wherever they stand: too large for RapidJSON's reader.
  const Built huge =
      build("{\"sections\": [{\"tag\": \"MTXM\", \"tiles\": [[" + std::string(5000, '9') + "]]}]}");
  ASSERT_EQ(huge.faults.size(), 1u);
  EXPECT_EQ(huge.faults[0],
            "sections[0] (MTXM).tiles[0][0]: a number too large for any value of a map");
  // This number is within a double's range but past 64 bits, so it gets the ordinary fault with
  // its digits quoted, unlike the 5000 digits above.
  const Built large =
      build(R"({"sections": [{"tag": "VER ", "version": 99999999999999999999999}]})");
  ASSERT_EQ(large.faults.size(), 1u);
  EXPECT_EQ(
      large.faults[0],
      "sections[0] (VER ).version: 99999999999999999999999 is not a version value (0 to 65535)");
  // A million wrong values: counted, the first hundred kept.
  std::string wrong = "{\"sections\": [{\"tag\": \"MTXM\", \"tiles\": [[";
  for (int n = 0; n < 1000000; ++n) wrong += n == 0 ? "true" : ",true";
  wrong += "]]}]}";
  // buildMap is called directly because Built carries the kept lines and not the full count, which
  // is what matters here.
  testing::MemoryMapFile wrongFile(Bytes(wrong.begin(), wrong.end()));
  MemoryOutput out;
  BuildReport report;
  EXPECT_EQ(failureOf(buildMap(wrongFile, "doc", wrong.size(), out, report)), "");
  EXPECT_EQ(report.faults.count, 1000000u);
  EXPECT_EQ(report.faults.kept.size(), BuildFaults::kKeptFaults);
  // A million units build.
  std::string units = "{\"sections\": [{\"tag\": \"UNIT\", \"units\": [";
  for (int n = 0; n < 1000000; ++n) {
    units += n == 0 ? "" : ",";
    units += R"({"x": 1, "y": 2, "type": 3, "player": 4, "value": 5, "extra": 6})";
  }
  units += "]}]}";
  const Built many = build(units);
  ASSERT_EQ(many.failure, std::nullopt);
  // One header of 8 bytes, then 8 bytes for each unit.
  EXPECT_EQ(many.bytes.size(), 8u + 8000000u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// A large map's plans and bytes go to work files, whatever the order of an
// entry's keys: the map comes out the same as one made in memory.
TEST(MapDocument, ALargeMapIsMadeInWorkFilesInAnyKeyOrder) {
  std::string document = "{\"sections\": [";
  Bytes expected;
  // More entries than the plans held in memory; a gap between each.
  for (int n = 0; n < 40000; ++n) {
    document += n == 0 ? "" : ",";
    document += R"({"hex": "0102", "text": "ab", "tag": "DESC"}, {"gap": "ee"})";
    // The payload has the text before the hex, the reverse of the order of the keys, so the bytes
    // cannot simply be written as they are read.
    const Bytes section = MapBuilder().section("DESC", Bytes{'a', 'b', 1, 2}).raw({0xEE}).bytes();
    expected.insert(expected.end(), section.begin(), section.end());
  }
  // "hex" in parts before the units it follows.
  document += R"(, {"tag": "UNIT", "hex": ["0a0b", "0c"], "units": [)"
              R"({"x": 1, "y": 2, "type": "Farm", "player": 3, "value": 4, "extra": 5}]}]})";
  // Farm is code 58 and player 3 is owner 2. The parts of "hex" are joined into 10, 11, 12 and go
  // after the record, although they were read before it.
  const Bytes units =
      MapBuilder().section("UNIT", Bytes{1, 0, 2, 0, 58, 2, 4, 5, 10, 11, 12}).bytes();
  expected.insert(expected.end(), units.begin(), units.end());

  // Set up by hand instead of through build, since the test looks at the count of problems and at
  // the number of work files made.
  testing::MemoryMapFile file(Bytes(document.begin(), document.end()));
  MemoryOutput out;
  BuildReport report;
  testing::MemorySortStorage scratch;
  // (The gaps are bytes passed over, and the units' "hex" a record cut.)
  const BuildOptions options{.mapHeldWhole = 0, .allowProblems = true, .scratch = &scratch};
  ASSERT_TRUE(buildMap(file, "doc", document.size(), out, report, options))
      << (report.faults.kept.empty() ? "" : report.faults.kept[0]);
  EXPECT_EQ(Bytes(out.text.begin(), out.text.end()), expected);
  // One problem for each of the 40000 gaps, and one for the cut record at the end.
  EXPECT_EQ(report.problems.count, 40001U);
  ASSERT_EQ(report.problems.kept.size(), BuildFaults::kKeptFaults);
  // A gap is the second entry of each pair, at places 1, 3, 5 and so on, so the hundredth is at 2
  // * 99 + 1 = 199.
  EXPECT_EQ(report.problems.kept[99],
            "sections[199]: 1 byte passed over: no section header stands here (bytes-passed-over)");
  // One work file for the plans, one for the map.
  EXPECT_EQ(scratch.filesCreated, 2U);
  EXPECT_EQ(build(document).bytes, expected);
}

TEST(MapDocument, FailuresOfTheDocumentOrTheOutputAreTold) {
  const std::string document = dump(MapBuilder().section("QQQQ", repeat(1, 200000)).bytes());
  testing::MemoryMapFile file(Bytes(document.begin(), document.end()));
  MemoryOutput full;
  // Far below the 200008 bytes of the map, so the output is sure to refuse.
  full.capacity = 1000;
  BuildReport report;
  testing::MemorySortStorage scratch;
  // (A file of one unknown section is no map: written as asked.)
  BuildOptions options{.allowProblems = true, .scratch = &scratch};
  EXPECT_EQ(failureOf(buildMap(file, "doc", document.size(), full, report, options)), "");
  MemoryOutput fullLater;
  fullLater.capacity = 1000;
  // From here the map goes through a work file, and the output's refusal has to be told in the
  // same way.
  options.mapHeldWhole = 0;
  EXPECT_EQ(failureOf(buildMap(file, "doc", document.size(), fullLater, report, options)), "");
  // The work file of a large map cannot be made, or fills up: nothing written.
  for (const bool createFails : {true, false}) {
    testing::MemorySortStorage failing;
    // In the first round the file cannot be created; in the second it is made but has room for
    // 1000 bytes only. Both end in the same message.
    failing.createFails = createFails;
    failing.capacity = 1000;
    options.scratch = &failing;
    MemoryOutput none;
    EXPECT_EQ(failureOf(buildMap(file, "doc", document.size(), none, report, options)),
              "doc: the map could not be made in a work file: no map written");
    EXPECT_TRUE(none.text.empty());
  }
  // The working storage and the limit are put back, so that the unreadable document is the one
  // thing left that can fail.
  options.scratch = &scratch;
  options.mapHeldWhole = kMapHeldWhole;
  file.unreadableFrom = 100;
  MemoryOutput out;
  EXPECT_EQ(failureOf(buildMap(file, "doc", document.size(), out, report, options)),
            "doc: the document could not be read to its end: no map written");
  EXPECT_TRUE(out.text.empty());

  const Bytes map = MapBuilder().section("QQQQ", repeat(1, 200000)).bytes();
  testing::MemoryMapFile unreadable(map);
  // The read fails inside the payload, well after the header, so the dump has already met a sound
  // section when it has to give up.
  unreadable.unreadableFrom = 150000;
  MemoryOutput dumped;
  EXPECT_EQ(failureOf(dumpMapDocument(unreadable, "m", map.size(), dumped, DocumentLayout::kLine)),
            "m: the file could not be read to its end");
  testing::MemoryMapFile readable(map);
  MemoryOutput small;
  // A refused write gives an empty line, as the sink's own failure text says why; a failed read,
  // above, has a message of its own.
  small.capacity = 100;
  EXPECT_EQ(failureOf(dumpMapDocument(readable, "m", map.size(), small, DocumentLayout::kLine)),
            "");
}

}  // namespace
}  // namespace keldorscan::keldormap
