// Each field's two directions in MapFormat.hpp: the bytes written by hand
// from the layout, decoded into the values and encoded back from them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "format/MapFormat.hpp"

namespace keldorscan {
namespace {

TEST(FieldCodec, AUnitRecordGoesBothWaysByItsLayout) {
  const struct {
    // Coordinates are stored low byte first: 0x34, 0x12 is x = 0x1234. The four single-byte fields
    // follow in the order type, owner, value, extra.
    std::array<std::uint8_t, kUnitRecordSize> bytes;
    UnitRecordFields fields;
  } cases[] = {
      {{0x34, 0x12, 0x78, 0x56, 92, 15, 40, 7},
       {.x = 0x1234, .y = 0x5678, .type = 92, .owner = 15, .value = 40, .extra = 7}},
      {{0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 255, 255, 255, 255},
       {.x = 65535, .y = 65535, .type = 255, .owner = 255, .value = 255, .extra = 255}},
      // Each byte apart from the others: no field takes another's byte.
      {{1, 0, 0, 2, 3, 4, 5, 6},
       {.x = 1, .y = 0x200, .type = 3, .owner = 4, .value = 5, .extra = 6}},
  };
  for (const auto& c : cases) {
    const UnitRecordFields decoded = unitRecordFrom(c.bytes);
    EXPECT_EQ(decoded.x, c.fields.x);
    EXPECT_EQ(decoded.y, c.fields.y);
    EXPECT_EQ(decoded.type, c.fields.type);
    EXPECT_EQ(decoded.owner, c.fields.owner);
    EXPECT_EQ(decoded.value, c.fields.value);
    EXPECT_EQ(decoded.extra, c.fields.extra);
    // Encoding is compared as a whole record, so a byte put in the wrong place fails even if the
    // fields above decoded well.
    EXPECT_EQ(unitRecordBytes(c.fields), c.bytes);
  }
}

TEST(FieldCodec, TheMapSizeHeaderAndPlayerEntriesGoBothWays) {
  // Rows come before columns: 0x40, 0x00 is 64 rows and 0x00, 0x01 is 256 columns. Different
  // numbers make a swap visible.
  const std::array<std::uint8_t, kMapSizePayloadSize> size{0x40, 0x00, 0x00, 0x01};
  EXPECT_EQ(mapSizeFrom(size).rows, 64);
  EXPECT_EQ(mapSizeFrom(size).columns, 256);
  EXPECT_EQ(mapSizeBytes({.rows = 64, .columns = 256}), size);

  EXPECT_EQ(sectionHeaderBytes(makeTag("UNIT"), 0x01020304),
            (SectionHeaderBytes{'U', 'N', 'I', 'T', 4, 3, 2, 1}));
  // The length stands after the four tag bytes, and its largest value must survive.
  EXPECT_EQ(doubleWordAt(sectionHeaderBytes(kTileMapTag, 0xFFFFFFFF).data() + 4), 0xFFFFFFFFU);

  std::array<std::uint8_t, 2> entry{};
  // The first argument is the entry's width in bytes: 2000 is 0x07D0, stored as D0 07.
  putPlayerEntry(2, entry.data(), 2000);
  EXPECT_EQ(entry, (std::array<std::uint8_t, 2>{0xD0, 0x07}));
  EXPECT_EQ(playerEntryAt(2, entry.data()), 2000);
  putPlayerEntry(1, entry.data(), 6);
  EXPECT_EQ(entry, (std::array<std::uint8_t, 2>{6, 0x07}));  // one byte only
  // A read of two bytes here would give 0x0706, or 1798, from the byte left over.
  EXPECT_EQ(playerEntryAt(1, entry.data()), 6);
  EXPECT_EQ(largestPlayerEntry(1), 255);
  EXPECT_EQ(largestPlayerEntry(2), 65535);
}

}  // namespace
}  // namespace keldorscan
