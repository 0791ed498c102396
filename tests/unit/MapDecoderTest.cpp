/*
 * Runs MapDecoder over map files built in memory and compares both things a pass gives back: the
 * MapFacts it returns and the calls it makes on its sink. RecordingSink keeps those calls as text
 * and lists, so a test can check a whole pass by plain equality. decode() makes the usual single
 * pass over a file whose size at open is its true size; tests that need several passes, a failing
 * read or a changing file set up their own file and decoder. Expected offsets follow from 8 header
 * bytes, 4 of tag and 4 of length, before each payload.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"
#include "format/MapBytes.hpp"
#include "format/MapDecoder.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;
using fixtures::UnitRecord;

std::string tagText(const Tag& tag) {
  return {tag.begin(), tag.end()};
}

// Keeps everything a pass hands over, as text that a test compares.
struct RecordingSink final : MapSink {
  // The form is tag@offset:declared/held, with a ? after it for a tag that is not known.
  // UNIT@0:4294967288/20 is a header at byte 0 that declares 4294967288 bytes where 20 are held.
  void section(const SectionSpan& s) override {
    sections.push_back(tagText(s.tag) + "@" + std::to_string(s.offset) + ":" +
                       std::to_string(s.length) + "/" + std::to_string(s.heldLength) +
                       (s.known ? "" : "?"));
  }
  // A problem that belongs to no section has - in place of the tag. Tags keep their trailing
  // blank, so a problem of a "VER " section has two blanks before its message.
  void problem(const MapProblem& p) override {
    problems.push_back(std::to_string(p.offset) + " " + (p.section ? tagText(*p.section) : "-") +
                       " " + p.message);
  }
  void tileMap(const TileMapStart& start) override {
    tileMaps.push_back(std::to_string(start.size.rows) + "x" + std::to_string(start.size.columns) +
                       " held " + std::to_string(start.heldTiles));
  }
  // A span owns no tiles, so the row is copied here to be compared after the pass has ended.
  void tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) override {
    rows.push_back({row, std::vector<std::uint16_t>(tiles.begin(), tiles.end())});
  }
  void unit(const UnitRecordFields& record) override {
    units.push_back({record.x, record.y, record.type, record.owner, record.value, record.extra});
  }

  std::vector<std::string> sections;
  std::vector<std::string> problems;
  std::vector<std::string> tileMaps;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> rows;
  std::vector<UnitRecord> units;
};

struct Decoded {
  MapFacts facts;
  RecordingSink sink;
};

// The file and the decoder end with this call; the test works on the facts and on the sink's
// copies. parts limits what the sink is given, but trees are counted even when tiles are not asked
// for.
Decoded decode(const Bytes& bytes, unsigned parts = kDecodeEverything) {
  testing::MemoryMapFile file(bytes);
  MapDecoder decoder(file, bytes.size());
  Decoded result;
  result.facts = decoder.decode(result.sink, parts);
  return result;
}

// A map without a problem, holding 13 sections. DIM stands before MTXM because tiles can be placed
// only once the size is known: 2 rows of 3 columns take 6 tiles, or 12 bytes. The zeros after the
// TYPE text, and the blanks, the NUL and the "after" in DESC, must all be gone from the decoded
// texts.
MapBuilder soundMap() {
  return MapBuilder()
      .section("TYPE", join({text("KELDOR MAP"), Bytes{0, 0}}))
      .section("VER ", le16(17))
      .section("DESC", join({text("Two \x82les  "), Bytes{0}, text("after")}))
      .section("ERA ", le16(1))
      .dimensions(2, 3)
      .tiles({0, 112, 113, 1800, 2002, 65535})
      .section("SIDE", Bytes{0, 1, 0, 1, 0, 1, 0, 1})
      .section("OWNR", join({Bytes{5, 4, 6, 7, 3, 3, 3, 3}, repeat(3, 8)}))
      .section("AIPL", Bytes{0, 1, 25, 26, 0, 0, 0, 0})
      .section("SGLD", join({le16(2000), le16(65535), repeat(0, 12)}))
      .section("SLBR", repeat(1, 16))
      .section("SOIL", repeat(0, 16))
      .units({{1, 0, 92, 15, 255, 0}, {2, 1, 93, 15, 2, 1}, {0, 1, 0, 0, 7, 9}});
}

TEST(MapDecoder, ReadsEverythingASoundMapHolds) {
  const Decoded d = decode(soundMap().bytes());
  const MapFacts& f = d.facts;
  EXPECT_EQ(f.bytes, soundMap().size());
  EXPECT_EQ(f.type, "KELDOR MAP");
  EXPECT_EQ(f.version, 17);
  EXPECT_EQ(f.description, "Two \xC3\xA9les");  // 0x82 is e acute; ends at the NUL
  EXPECT_EQ(f.tileset, 1);
  ASSERT_TRUE(f.size);
  EXPECT_EQ(f.size->rows, 2);
  EXPECT_EQ(f.size->columns, 3);
  EXPECT_EQ(f.players[0].controller, 5);
  EXPECT_EQ(f.players[1].race, 1);
  EXPECT_EQ(f.players[3].ai, 26);
  EXPECT_EQ(f.players[1].gold, 65535);
  // An amount is two bytes, low byte first, so a payload of sixteen 1 bytes gives each of the 8
  // players 0x0101, or 257.
  EXPECT_EQ(f.players[7].lumber, 0x0101);
  EXPECT_EQ(f.totals.trees, 3u);  // 112, 113 and 1800
  // A unit of type 92 adds its value times 2500 to the gold, one of type 93 to the oil: 637,500
  // and 5,000 here. The third unit, type 0 with value 7, adds to neither.
  EXPECT_EQ(f.totals.gold, 255u * 2500);
  EXPECT_EQ(f.totals.oil, 2u * 2500);
  EXPECT_EQ(f.units, 3u);
  EXPECT_EQ(f.sections, 13u);
  EXPECT_TRUE(f.complete());
  EXPECT_TRUE(d.sink.problems.empty());
  EXPECT_EQ(d.sink.sections.front(), "TYPE@0:12/12");
  EXPECT_EQ(d.sink.tileMaps, std::vector<std::string>{"2x3 held 6"});
  ASSERT_EQ(d.sink.rows.size(), 2u);
  EXPECT_EQ(d.sink.rows[1].second, (std::vector<std::uint16_t>{1800, 2002, 65535}));
  ASSERT_EQ(d.sink.units.size(), 3u);
  EXPECT_EQ(d.sink.units[2].extra, 9);
}

// One decoder makes both passes, so counts left over from the first would show up as larger ones
// in the second. The first pass asks for units alone: its sink gets no sections and no rows, yet
// its facts hold the same tree total.
TEST(MapDecoder, PassesRepeatAndAskOnlyForWhatTheyWant) {
  const Bytes bytes = soundMap().bytes();
  testing::MemoryMapFile file(bytes);
  MapDecoder decoder(file, bytes.size());
  RecordingSink first;
  RecordingSink second;
  const MapFacts a = decoder.decode(first, kDecodeUnits);
  const MapFacts b = decoder.decode(second, kDecodeEverything);
  EXPECT_EQ(a.units, b.units);
  EXPECT_EQ(a.totals.trees, b.totals.trees);
  EXPECT_TRUE(first.sections.empty());
  EXPECT_TRUE(first.rows.empty());
  EXPECT_EQ(first.units.size(), second.units.size());
  EXPECT_EQ(second.sections.size(), 13u);
}

// Damaged files: what the walk makes of them, section by section, and the
// problems it names.
struct DamageCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> sections;
  std::vector<std::string> problems;
};

// Offsets follow from the sizes before them: VER takes 10 bytes, so 5 stray bytes put ERA at 15,
// and a DESC that holds 5 bytes puts the next header at 13, whatever length it declares. A section
// cut short is told once: the 20 bytes held by the UNIT section are two records and 4 bytes over,
// but no second problem is expected for those 4.
std::vector<DamageCase> damageCases() {
  const Bytes version = MapBuilder().section("VER ", le16(2)).bytes();  // 10 bytes
  return {
      {"empty file", {}, {}, {"0 - the file is empty: not a map file"}},
      {"text file",
       text("just some text, not a map"),
       {},
       {"0 - 25 bytes passed over: no section header stands here",
        "0 - no section of a map file found: not a map file"}},
      {"stray bytes between sections",
       MapBuilder().section("VER ", le16(2)).raw(repeat(0, 5)).section("ERA ", le16(0)).bytes(),
       {"VER @0:2/2", "ERA @15:2/2"},
       {"10 - 5 bytes passed over: no section header stands here"}},
      {"a few bytes after the last section",
       MapBuilder().section("VER ", le16(2)).raw(text("UNI")).bytes(),
       {"VER @0:2/2"},
       {"10 - 3 bytes at the end of the file, too few for a section header"}},
      {"unknown printable section is walked over",
       MapBuilder().section("ZZZZ", text("abc")).section("VER ", le16(2)).bytes(),
       {"ZZZZ@0:3/3?", "VER @11:2/2"},
       {}},
      {"known section longer than the file",
       MapBuilder().sectionWithLength("UNIT", 536870911 * 8u, repeat(1, 20)).bytes(),
       {"UNIT@0:4294967288/20"},
       {"0 UNIT the section declares 4294967288 bytes but holds 20 before the end of the file"}},
      {"known section running into the next",
       join({MapBuilder().sectionWithLength("DESC", 1000, text("hello")).bytes(), version}),
       {"DESC@0:1000/5", "VER @13:2/2"},
       {"0 DESC the section declares 1000 bytes but holds 5 before the next section"}},
      {"value too short",
       MapBuilder().section("VER ", Bytes{7}).section("DIM ", le16(5)).bytes(),
       {"VER @0:1/1", "DIM @9:2/2"},
       {"0 VER  the payload holds 1 byte of the 2 its values take",
        "9 DIM  the payload holds 2 bytes of the 4 its values take"}},
      {"player section too short",
       MapBuilder().section("SGLD", le16(9)).bytes(),
       {"SGLD@0:2/2"},
       {"0 SGLD the payload holds 2 bytes of the 16 its values take"}},
      {"tile map without a size",
       MapBuilder().tiles({1, 2}).bytes(),
       {"MTXM@0:4/4"},
       {"0 MTXM the tile map has no map size before it: its tiles cannot be placed"}},
      {"tile map shorter than its size",
       MapBuilder().dimensions(2, 2).tiles({1, 2, 3}).bytes(),
       {"DIM @0:4/4", "MTXM@12:6/6"},
       {"12 MTXM the payload holds 6 bytes, but 2 x 2 tiles take 8"}},
      {"partial unit record",
       MapBuilder().section("UNIT", repeat(0, 11)).bytes(),
       {"UNIT@0:11/11"},
       {"0 UNIT 3 bytes after the last whole unit record, too few for a record"}},
  };
}

TEST(MapDecoder, NamesEveryProblemOfADamagedFile) {
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.bytes);
    EXPECT_EQ(d.sink.sections, c.sections);
    EXPECT_EQ(d.sink.problems, c.problems);
    EXPECT_EQ(d.facts.problems, c.problems.size());
    // A pass is complete exactly when it names no problem. The unknown section is walked over
    // without one, so that case counts as complete.
    EXPECT_EQ(d.facts.complete(), c.problems.empty());
  }
}

TEST(MapDecoder, CountsTreesByTheBoundsOfTheForestClasses) {
  // Forest is 112 to 114, forest edge 1750 to 2001: each value at and just
  // past a bound, whether or not the pass hands the tiles on.
  struct Case {
    std::vector<std::uint16_t> tiles;
    std::uint64_t trees;
  };
  const std::vector<Case> cases = {
      {{111, 112, 114, 115}, 2},
      {{1749, 1750, 2001, 2002}, 2},
      {{0, 113, 1000, 1800, 65535, 0x8070}, 2},         // 0x8070 is 112 in its low byte only
      {std::vector<std::uint16_t>(40000, 113), 40000},  // one row, more tiles than 16 bits count
      {std::vector<std::uint16_t>(40000, 111), 0},
  };
  for (const Case& c : cases) {
    // Each case is a map of a single row, so the number of tiles is the number of columns and must
    // not exceed 65535, or the cast would change it.
    const auto columns = static_cast<std::uint16_t>(c.tiles.size());
    const Bytes bytes = MapBuilder().dimensions(1, columns).tiles(c.tiles).bytes();
    for (const unsigned parts : {kDecodeEverything, kDecodeUnits}) {
      SCOPED_TRACE(std::to_string(c.tiles.front()) + " x " + std::to_string(c.tiles.size()) +
                   (parts == kDecodeUnits ? ", tiles not wanted" : ", tiles wanted"));
      const Decoded d = decode(bytes, parts);
      EXPECT_EQ(d.facts.totals.trees, c.trees);
    }
  }
}

TEST(MapDecoder, ValuesComeOnlyFromBytesTheFileHolds) {
  // The last unit record is cut through, and the tile map's last row too.
  const MapBuilder cutUnits =
      MapBuilder().units({{1, 1, 92, 0, 4, 0}, {2, 2, 92, 0, 4, 0}}).cutAt(8 + 12);
  // The cut leaves the header, the first record and 4 bytes of the second, so one unit reaches the
  // sink and it alone makes up the gold total.
  const Decoded units = decode(cutUnits.bytes());
  ASSERT_EQ(units.sink.units.size(), 1u);
  EXPECT_EQ(units.facts.totals.gold, 4u * 2500);

  MapBuilder cutTiles = MapBuilder().dimensions(2, 3).tiles({112, 112, 112, 112, 1, 1});
  // DIM takes 12 bytes, the MTXM header 8 and the tiles 12, 32 in all. Without the last 5, three
  // whole tiles and one byte of the fourth are left; the fourth is 112 as well, but must not be
  // counted.
  const Decoded tiles = decode(cutTiles.cutAt(cutTiles.size() - 5).bytes());
  EXPECT_EQ(tiles.sink.tileMaps, std::vector<std::string>{"2x3 held 3"});
  ASSERT_EQ(tiles.sink.rows.size(), 1u);  // a row without a tile in the file is not given
  EXPECT_EQ(tiles.facts.totals.trees, 3u);
}

TEST(MapDecoder, AnUnreadableFileEndsTheWalkWithAProblem) {
  const Bytes bytes = soundMap().bytes();
  testing::MemoryMapFile file(bytes);
  // TYPE takes 20 bytes and VER 10, so reading fails just where the third section would begin. The
  // type is already known by then, while DIM stands further on and the size stays unset.
  file.unreadableFrom = 30;
  MapDecoder decoder(file, bytes.size());
  RecordingSink sink;
  const MapFacts facts = decoder.decode(sink);
  ASSERT_FALSE(sink.problems.empty());
  EXPECT_EQ(sink.problems.front(), "30 - the file could not be read from here on");
  EXPECT_FALSE(facts.complete());
  EXPECT_EQ(facts.type, "KELDOR MAP");
  EXPECT_FALSE(facts.size);
}

// A map file that another program changes after it has been read a number
// of times (never when that is negative, but when change() is called): it
// then holds `after`.
class ChangingMapFile final : public MapFile {
 public:
  ChangingMapFile(Bytes before, Bytes after, int readsBefore)
      : file_(std::move(before)), after_(std::move(after)), readsLeft_(readsBefore) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // The count is compared before it is lowered, so a start of 0 swaps the bytes ahead of the
    // first read, and only there. A negative start is already past the match.
    if (readsLeft_-- == 0) change();
    return file_.readAt(offset, into);
  }
  void change() { file_ = testing::MemoryMapFile(after_); }
  bool close() override { return true; }

 private:
  testing::MemoryMapFile file_;
  Bytes after_;
  int readsLeft_;
};

// A file that shrinks or grows while a pass reads it, or between two passes
// (a file of more than the window is read again by every pass), is found
// changed: the pass that meets it has the problem, where the file ended
// short or at its size at open, and so has every later pass.
TEST(MapDecoder, AFileThatChangesWhileItIsReadHasTheProblem) {
  const Bytes sound = soundMap().bytes();
  const std::uint64_t size = sound.size();
  const Bytes longer = join({sound, text("more")});
  const Bytes shorter = MapBuilder(soundMap()).cutAt(40).bytes();
  // More than one window: 140,000 unit records, on a map of no size.
  const MapBuilder largeMap = MapBuilder().section("TYPE", text("KELDOR MAP"));
  const Bytes large = MapBuilder(largeMap).units(fixtures::randomUnitRecords(140'000, 3)).bytes();
  // The third case depends on this: a second pass finds the change only if it has to read the file
  // again. The file is 18 bytes of TYPE, an 8-byte header and 1,120,000 bytes of records.
  ASSERT_GT(large.size(), MapBytes::kWindowSize);
  const Bytes largeCut = MapBuilder(largeMap)
                             .units(fixtures::randomUnitRecords(140'000, 3))
                             .cutAt(MapBytes::kWindowSize + 100)
                             .bytes();
  struct Case {
    const char* name;
    Bytes before;
    Bytes after;
    int readsBefore;
    // The problem of the first pass and of the second, "" for none.
    std::string first;
    std::string second;
  };
  const std::string changed = " - the file changed while it was read";
  const std::vector<Case> cases = {
      {"shrinks before the first read", sound, shorter, 0, "40" + changed, "40" + changed},
      {"grows before the first read", sound, longer, 0, std::to_string(size) + changed,
       std::to_string(size) + changed},
      {"shrinks between the passes", large, largeCut, -1, "",
       std::to_string(largeCut.size()) + changed},
      {"does not change", large, large, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangingMapFile file(c.before, c.after, c.readsBefore);
    MapDecoder decoder(file, c.before.size());
    RecordingSink first;
    const MapFacts firstFacts = decoder.decode(first, kDecodeProblems);
    if (c.readsBefore < 0) file.change();
    RecordingSink second;
    const MapFacts secondFacts = decoder.decode(second, kDecodeProblems);
    EXPECT_EQ(first.problems,
              c.first.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.first});
    EXPECT_EQ(second.problems,
              c.second.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.second});
    EXPECT_EQ(firstFacts.complete(), c.first.empty());
    EXPECT_EQ(secondFacts.complete(), c.second.empty());
    // The decoder remembers a change across its passes. The second pass has the problem in each
    // case where a change is found at all, so its expectation is the one to compare with.
    EXPECT_EQ(decoder.fileChanged(), !c.second.empty());
  }
}

TEST(MapDecoderText, EndsAtNulDropsTrailingBlanksAndReadsCodePage437) {
  const auto decoded = [](const Bytes& bytes) { return decodeMapText(bytes); };
  EXPECT_EQ(decoded(text("abc  ")), "abc");
  EXPECT_EQ(decoded(join({text("a\tb"), Bytes{0}, text("c")})), "a\tb");
  // These four bytes become 2, 3, 2 and 2 bytes of UTF-8. The last one, 0xFF, is a no-break space
  // and stays at the end, unlike the ordinary blanks above.
  EXPECT_EQ(decoded(Bytes{0x80, 0xB0, 0xE1, 0xFF}), "\xC3\x87\xE2\x96\x91\xC3\x9F\xC2\xA0");
  EXPECT_EQ(decoded(repeat('x', 5000)).size(), MapFacts::kMaxTextBytes);
  EXPECT_EQ(decoded({}), "");
}

}  // namespace
}  // namespace keldorscan
