// The report lines of the header sections, and the two of them shown on the
// console, for whole, short, empty and lying sections.
#include <gtest/gtest.h>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::text;

// A line as the console shows it: all 132 columns, then the line end.
std::string shown(const std::string& line) {
  return line + std::string(132 - line.size(), ' ') + "\n";
}

const std::string kFailure = readFailure("map.pud");

struct HeaderCase {
  const char* name;
  MapBuilder map;
  std::vector<std::string> lines;  // the report before the summary
  std::string console;             // what the sections show
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << c.name;
}

class HeaderLines : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderLines, AreWrittenAndShownExactly) {
  const HeaderCase& c = GetParam();
  const MapRun run = runOnMap(c.map);
  EXPECT_EQ(run.report, reportLines(c.lines) + summaryLines());
  EXPECT_EQ(run.outcome.out, consoleOfMapRun(c.console));
  EXPECT_EQ(run.outcome.err, "");
  EXPECT_EQ(run.outcome.status, 0);
}

const std::string kDescription32 = "A SMALL ISLAND, TWO PLAYERS. 1.0";
const std::string kDescription200 = [] {
  std::string text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Sections, HeaderLines,
    ::testing::Values(
        HeaderCase{"AllInFileOrder",
                   MapBuilder()
                       .section("TYPE", text("ABCDEFGHIJKL"))
                       .section("VER ", le16(17))
                       .section("DESC", text(kDescription32))
                       .section("ERA ", le16(1))
                       .dimensions(32, 32),
                   {"ABCDEFGHIJ", "VERSION: 17", kDescription32, "TILESET : WINTER",
                    "MAP SIZE: 032 x 032"},
                   shown("TILESET : WINTER") + shown("MAP SIZE: 032 x 032") + kFailure},
        // Bytes the payload does not have are blanks: a one-byte version or
        // code has a blank as its high byte.
        HeaderCase{"ShortPayloads",
                   MapBuilder()
                       .section("TYPE", text("AB"))
                       .section("VER ", {5})
                       .section("ERA ", {0})
                       .section("DESC", text("xyz")),
                   {"AB", "VERSION: 97", "TILESET : OTHER", "xyz"},
                   shown("TILESET : OTHER") + kFailure},
        HeaderCase{"EmptyPayloads",
                   MapBuilder()
                       .section("TYPE", {})
                       .section("VER ", {})
                       .section("ERA ", {})
                       .section("DESC", {}),
                   {"", "VERSION: 24", "TILESET : OTHER", ""},
                   shown("TILESET : OTHER") + kFailure},
        HeaderCase{
            "NumberForms",
            MapBuilder()
                .section("VER ", le16(5))
                .section("VER ", le16(1234))
                .section("ERA ", le16(0))
                .section("ERA ", le16(2))
                .section("ERA ", le16(3))
                .section("ERA ", le16(256))
                .dimensions(1000, 999)
                .dimensions(65535, 7),
            {"VERSION: 05", "VERSION: 34", "TILESET : FOREST", "TILESET : WASTELAND",
             "TILESET : OTHER", "TILESET : OTHER", "MAP SIZE: 000 x 999", "MAP SIZE: 535 x 007"},
            shown("TILESET : FOREST") + shown("TILESET : WASTELAND") + shown("TILESET : OTHER") +
                shown("TILESET : OTHER") + shown("MAP SIZE: 000 x 999") +
                shown("MAP SIZE: 535 x 007") + kFailure},
        // Map bytes reach the report as they are, with a NUL before each one
        // below 32; a blank before such a byte stays.
        HeaderCase{"MapBytesUnchanged",
                   MapBuilder()
                       .section("TYPE", Bytes{'A', 0, 9, 'B', 0xFF, ' ', 1})
                       .section("DESC", Bytes{' ', 0x1B, 'x', 0}),
                   {std::string("A\0\0\0\tB\xFF \0\x01", 10), std::string(" \0\x1Bx\0\0", 6)},
                   kFailure},
        // The first 132 bytes; and a length field of 65536 + 5 counts as 5,
        // while the skip still goes by the whole length: of a payload longer
        // than that, only its first 5 bytes are printed.
        HeaderCase{"LongAndLyingDescriptions",
                   MapBuilder()
                       .section("DESC", text(kDescription200))
                       .sectionWithLength("DESC", 65536 + 5, text("HELLO, AND MORE THAN FIVE")),
                   {kDescription200.substr(0, 132), "HELLO"},
                   kFailure + kFailure},
        HeaderCase{"DuplicateSections",
                   MapBuilder()
                       .section("TYPE", text("FIRST"))
                       .dimensions(1, 2)
                       .section("TYPE", text("SECOND"))
                       .dimensions(3, 4),
                   {"FIRST", "MAP SIZE: 001 x 002", "SECOND", "MAP SIZE: 003 x 004"},
                   shown("MAP SIZE: 001 x 002") + shown("MAP SIZE: 003 x 004") + kFailure},
        // The file ends after the header: both values come from blanks.
        HeaderCase{"MapSizeFromBlanks",
                   MapBuilder().sectionWithLength("DIM ", 4, {}),
                   {"MAP SIZE: 224 x 224"},
                   kFailure + kFailure + shown("MAP SIZE: 224 x 224") + kFailure},
        // Four bytes are read whatever the length says: with a length of 2
        // the second value is the next tag's first two bytes ("VE", 17750),
        // and that section is passed over; with a length of 8 the search goes
        // over the rest of the payload to the next section.
        HeaderCase{"MapSizeWithLyingLengths",
                   MapBuilder()
                       .sectionWithLength("DIM ", 2, le16(32))
                       .section("VER ", le16(17))
                       .sectionWithLength("DIM ", 8, join({le16(5), le16(6), text("zzzz")}))
                       .section("VER ", le16(18)),
                   {"MAP SIZE: 032 x 750", "MAP SIZE: 005 x 006", "VERSION: 18"},
                   shown("MAP SIZE: 032 x 750") + shown("MAP SIZE: 005 x 006") + kFailure}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keldorscan::e2e
