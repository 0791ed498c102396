/*
 * Tests the picture palette in three ways: whether its colours can be told apart, whether they
 * equal a table kept here by hand, and whether the README and the manual page quote them. The
 * colour checks share one path: an Rgb becomes linear light, passes through a vision matrix, turns
 * into L*a*b*, and is then measured by plain distance or by CIEDE2000. The contrast check of
 * owners' marks reads the hand-written tables and not the palette, so it speaks for the program's
 * colours only while the table test passes too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keldormap/picture/PicturePalette.hpp"
#include "support/SourceFile.hpp"

namespace keldorscan::keldormap {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Undoes the sRGB transfer curve, since the vision and XYZ matrices work on linear light. Bytes up
// to 10 (10 / 255 = 0.0392) take the straight part near black, and 11 (0.0431) is the first on the
// power curve.
double linear(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Each row of the matrix yields one output channel, with `v` taken as a column. The matrices below
// must therefore be written out by rows.
Vector times(const Matrix& m, const Vector& v) {
  Vector out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return out;
}

// CIE L*a*b* (D65) of a colour as a reader with the given vision sees it:
// the vision's matrix on linear RGB (Machado, Oliveira and Fernandes 2009,
// full severity), then the standard conversion.
Vector seenAs(const Rgb& colour, const Matrix& vision) {
  Vector rgb = times(vision, {linear(colour.red), linear(colour.green), linear(colour.blue)});
  // The vision matrices can leave the range of a channel. Pure green seen by a protanope gives red
  // 1.053 and blue -0.048, which are cut to 1 and 0.
  for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
  const Matrix toXyz{
      {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
  const Vector xyz = times(toXyz, rgb);
  // The white point matches the row sums of `toXyz`, so that RGB white gives ratios of about 1,
  // hence L* near 100 with a* and b* near 0.
  const Vector white{0.95047, 1.0, 1.08883};
  Vector f{};
  for (std::size_t i = 0; i < 3; ++i) {
    const double t = xyz[i] / white[i];
    // The two branches meet at the threshold, where both give about 0.207. Black takes the
    // straight one: f is 16 / 116 and L* comes out as 0.
    f[i] = t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
  }
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double difference(const Vector& a, const Vector& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct Vision {
  const char* name;
  Matrix matrix;
};
// Each row sums to 1 within rounding, so greys, black and white look the same to all three. Normal
// vision is the identity matrix, which lets it run through the same code as the others.
const std::array<Vision, 3> kVisions{{
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
}};

// Colours that must be told apart differ by at least this CIE76 distance
// (about 2.3 is the smallest difference one can see; 15 reads at a glance).
constexpr double kApart = 15.0;

// Compares each unordered pair once under each vision: 11 slots make 55 pairs, or 165 checks. A
// slot listed twice would fail, being at distance 0 from itself. Failures do not stop the loop, so
// one run reports all the pairs that are too close.
void expectApart(const std::vector<std::uint8_t>& slots) {
  for (const Vision& vision : kVisions) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      for (std::size_t j = i + 1; j < slots.size(); ++j) {
        const double d = difference(seenAs(palette::kColours[slots[i]], vision.matrix),
                                    seenAs(palette::kColours[slots[j]], vision.matrix));
        EXPECT_GE(d, kApart) << vision.name << ": palette entries " << int{slots[i]} << " and "
                             << int{slots[j]};
      }
    }
  }
}

TEST(PicturePalette, TerrainColoursStayApartAlsoForRedGreenColourBlindness) {
  std::vector<std::uint8_t> slots;
  // Takes the classes to fill consecutive slots in the order of kTileClasses. The table test
  // further down goes through tileSlot instead.
  for (std::size_t c = 0; c < kTileClasses.size(); ++c) {
    slots.push_back(static_cast<std::uint8_t>(palette::kFirstTileClass + c));
  }
  slots.push_back(palette::kNoDataDark);
  slots.push_back(palette::kNoDataLight);
  expectApart(slots);
}

TEST(PicturePalette, OwnerAndMarkColoursStayApartAlsoForRedGreenColourBlindness) {
  std::vector<std::uint8_t> slots;
  for (std::uint8_t owner = 0; owner < 8; ++owner) slots.push_back(palette::ownerSlot(owner));
  slots.push_back(palette::kNeutral);
  slots.push_back(palette::kGoldMine);
  slots.push_back(palette::kOilPatch);
  expectApart(slots);
}

// CIEDE2000 colour difference of two CIE L*a*b* colours (Sharma, Wu and
// Dalal 2005), written out here apart from anything in the program.
double ciede2000(const Vector& first, const Vector& second) {
  constexpr double kPi = 3.14159265358979323846;
  const auto degrees = [](double radians) { return radians * 180.0 / kPi; };
  const auto radians = [](double degrees) { return degrees * kPi / 180.0; };
  const double c1 = std::hypot(first[1], first[2]);
  const double c2 = std::hypot(second[1], second[2]);
  const double meanC7 = std::pow((c1 + c2) / 2, 7);
  // Stretches a* for dull colours: g is 0.5 when both are grey and falls towards 0 as the mean
  // chroma grows well beyond 25.
  const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * first[1];
  const double a2 = (1 + g) * second[1];
  const double cp1 = std::hypot(a1, first[2]);
  const double cp2 = std::hypot(a2, second[2]);
  // Brings the angle from atan2, -180 to 180 degrees, into 0 to 360. A grey has no hue and is
  // given 0, which the mean hue below relies on.
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(first[2], a1);
  const double h2 = hue(second[2], a2);
  const double dL = second[0] - first[0];
  const double dC = cp2 - cp1;
  double dh = 0;
  // With a grey on either side there is no hue difference, so dh stays 0. Otherwise the shorter
  // way round the circle is taken: from 350 to 10 degrees, -340 becomes 20.
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
  const double meanL = (first[0] + second[0]) / 2;
  const double meanCp = (cp1 + cp2) / 2;
  // If one colour is grey its hue is 0, so the plain sum is already the other colour's hue and
  // must not be halved.
  double meanH = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180) {
      meanH = (h1 + h2) / 2;
    } else {
      // Hues more than 180 degrees apart are averaged across the 0 degree point: 350 and 20 give
      // (370 - 360) / 2 = 5, while 300 and 20 give (320 + 360) / 2 = 340.
      meanH = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(meanH - 30)) + 0.24 * std::cos(radians(2 * meanH)) +
                   0.32 * std::cos(radians(3 * meanH + 6)) -
                   0.20 * std::cos(radians(4 * meanH - 63));
  // The rotation term matters only around hue 275, the blues. The first pair of the test below
  // lies there and so exercises it.
  const double dTheta = 30 * std::exp(-std::pow((meanH - 275) / 25, 2));
  const double meanCp7 = std::pow(meanCp, 7);
  const double rC = 2 * std::sqrt(meanCp7 / (meanCp7 + std::pow(25.0, 7)));
  const double sL = 1 + 0.015 * std::pow(meanL - 50, 2) / std::sqrt(20 + std::pow(meanL - 50, 2));
  const double sC = 1 + 0.045 * meanCp;
  const double sH = 1 + 0.015 * meanCp * t;
  const double rT = -std::sin(radians(2 * dTheta)) * rC;
  return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) +
                   rT * (dC / sC) * (dH / sH));
}

TEST(PicturePalette, TheColourDifferenceIsThePublishedOne) {
  // Pairs of the published test data for CIEDE2000, with their differences.
  struct Pair {
    Vector first;
    Vector second;
    double difference;
  };
  for (const Pair& pair : std::vector<Pair>{
           {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
           {{50, 0, 0}, {50, -1, 2}, 2.3669},
           {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
           {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
           {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
       }) {
    // The reference values have four decimals, hence a tolerance of half a unit in the last one.
    // Swapping the colours flips the signs of the differences but not the result, and puts the
    // grey of the second pair on either side.
    EXPECT_NEAR(ciede2000(pair.first, pair.second), pair.difference, 5e-5);
    EXPECT_NEAR(ciede2000(pair.second, pair.first), pair.difference, 5e-5);
  }
}

// The palette as the program should have it, written out by hand: a change
// of a colour changes this table too, deliberately.
struct OwnerColours {
  std::uint32_t fill;
  std::uint32_t edge;
};
constexpr std::array<std::uint32_t, 13> kTerrainTable{
    0x69B9F6, 0x004495, 0xF6E1AD, 0x6E9426, 0x0B3D12, 0x7A7A7A, 0x7F4C7F,
    0xE0A66C, 0xC0C8C0, 0x996E48, 0xCFE76A, 0x1E5405, 0xE670B1,
};
constexpr std::array<std::uint32_t, 2> kNoDataTable{0x000000, 0x353535};
// Players 1 to 8, then the neutral owner.
constexpr std::array<OwnerColours, 9> kOwnerTable{{
    {0xD55E00, 0x000000},
    {0x0072B2, 0x000000},
    {0x009E73, 0x000000},
    {0xCC79A7, 0x000000},
    {0xE69F00, 0x000000},
    {0x56B4E9, 0x000000},
    {0xFFFFFF, 0x000000},
    {0x000000, 0xFFFFFF},
    {0x606060, 0xFFFFFF},
}};

// The narrowing casts keep the low eight bits: 0x69B9F6 shifted by 8 is 0x69B9, of which 0xB9
// remains as green.
Rgb rgbOf(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex)};
}

bool operator==(const Rgb& a, const Rgb& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(PicturePalette, ThePaletteIsTheTableWrittenOutByHand) {
  // Must stop the test on a mismatch, because the loop indexes kTerrainTable by class number. A
  // new tile class needs its row at the same position.
  ASSERT_EQ(kTileClasses.size(), kTerrainTable.size());
  for (std::size_t c = 0; c < kTileClasses.size(); ++c) {
    EXPECT_TRUE(palette::kColours[palette::tileSlot(kTileClasses[c].low)] ==
                rgbOf(kTerrainTable[c]))
        << kTileClasses[c].name;
  }
  EXPECT_TRUE(palette::kColours[palette::kNoDataDark] == rgbOf(kNoDataTable[0]));
  EXPECT_TRUE(palette::kColours[palette::kNoDataLight] == rgbOf(kNoDataTable[1]));
  for (std::size_t owner = 0; owner < kOwnerTable.size(); ++owner) {
    // Owner numbers start at 0, so rows 0 to 7 are the players. The last row is reached through
    // 15, one of the numbers that map to the neutral owner.
    const std::uint8_t slot = palette::ownerSlot(static_cast<std::uint8_t>(owner < 8 ? owner : 15));
    EXPECT_TRUE(palette::kColours[slot] == rgbOf(kOwnerTable[owner].fill)) << owner;
    EXPECT_TRUE(palette::kColours[palette::edgeSlot(slot)] == rgbOf(kOwnerTable[owner].edge))
        << owner;
  }
}

// Every player's mark, and the neutral owner's, stands out on every terrain
// class and on the "no data" squares, for normal vision and for protanopes
// and deuteranopes: its fill or its edge differs from the ground by a
// CIEDE2000 difference of at least 20 (about 2 is the smallest one sees; 20
// is plain at a glance). Marks have their edge from scale 3 (units) and 4
// (start locations): a mark of one or two pixels is its fill alone.
constexpr double kMarkApart = 20.0;

TEST(PicturePalette, EveryOwnersMarkStandsOutOnEveryTerrain) {
  std::vector<std::uint32_t> grounds(kTerrainTable.begin(), kTerrainTable.end());
  grounds.insert(grounds.end(), kNoDataTable.begin(), kNoDataTable.end());
  for (const Vision& vision : kVisions) {
    for (std::size_t owner = 0; owner < kOwnerTable.size(); ++owner) {
      for (const std::uint32_t ground : grounds) {
        const Vector seenGround = seenAs(rgbOf(ground), vision.matrix);
        const double fill =
            ciede2000(seenAs(rgbOf(kOwnerTable[owner].fill), vision.matrix), seenGround);
        const double edge =
            ciede2000(seenAs(rgbOf(kOwnerTable[owner].edge), vision.matrix), seenGround);
        // Either part is enough: player 8's black fill vanishes on the black "no data" square, but
        // its white edge differs from it by about 100.
        EXPECT_GE(std::max(fill, edge), kMarkApart)
            << vision.name << ": owner " << owner + 1 << " on " << std::hex << ground;
      }
    }
  }
}

TEST(PicturePalette, OwnersOneToEightArePlayersAndEveryOtherOwnerIsNeutral) {
  for (unsigned owner = 0; owner < 256; ++owner) {
    const std::uint8_t slot = palette::ownerSlot(static_cast<std::uint8_t>(owner));
    EXPECT_EQ(slot, owner < 8 ? palette::kFirstPlayer + owner : palette::kNeutral) << owner;
  }
}

}  // namespace
}  // namespace keldorscan::keldormap

namespace keldorscan::keldormap {
namespace {

std::string readSource(const std::string& name) {
  return testing::readSourceFile(KELDORSCAN_SOURCE_DIR, name);
}

std::string hexOf(std::uint8_t slot) {
  const Rgb rgb = palette::kColours[slot];
  // Exactly fits "#RRGGBB" and the terminating null. The digits are upper case and the searches
  // below are case-sensitive, so the documents must write them that way too.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
  return text;
}

// The line of `text` that holds `key`, or empty.
std::string lineWith(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  // On the first line rfind returns npos, and adding 1 wraps it to 0, the start of the text. On a
  // last line without a newline, substr cuts the overlong count at the end.
  const std::size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

TEST(PicturePalette, TheLegendInTheReadmeAndTheManualPageIsThePalette) {
  const std::string readme = readSource("README.md");
  const std::string manual = readSource("docs/keldormap.1");
  for (const TileClass& tileClass : kTileClasses) {
    SCOPED_TRACE(tileClass.name);
    const std::string name(tileClass.name);
    const std::string colour = hexOf(palette::tileSlot(tileClass.low));
    const std::string row = lineWith(readme, "| " + name + " | " + std::to_string(tileClass.low) +
                                                 "-" + std::to_string(tileClass.high) + " |");
    // A missing row comes back as an empty string, so it fails here as well.
    EXPECT_NE(row.find(colour), std::string::npos) << row;
    std::string manualName = name;
    // The manual page writes hyphens as `\-`. The search resumes two characters on, past the
    // backslash and the hyphen just written; otherwise it would find the same hyphen for ever.
    for (std::size_t dash = manualName.find('-'); dash != std::string::npos;
         dash = manualName.find('-', dash + 2)) {
      manualName.replace(dash, 1, "\\-");
    }
    const std::size_t entry =
        manual.find(".B " + manualName + "\ntile values " + std::to_string(tileClass.low) +
                    "\\(en" + std::to_string(tileClass.high));
    // Without this stop, npos would carry through the next search and wrap to 0, and the first
    // line of the manual would be examined instead.
    ASSERT_NE(entry, std::string::npos);
    // `entry` points at the `.B` line, so the next newline leads to the "tile values" line, which
    // has to hold the colour itself.
    const std::size_t line = manual.find('\n', entry) + 1;
    const std::string values = manual.substr(line, manual.find('\n', line) - line);
    EXPECT_NE(values.find(colour), std::string::npos) << values;
  }
  // These colours are looked for anywhere in each text; their place beside a name is not checked.
  for (const std::uint8_t slot : {palette::kNoDataDark, palette::kNoDataLight, palette::kNeutral,
                                  palette::kGoldMine, palette::kOilPatch}) {
    EXPECT_NE(readme.find(hexOf(slot)), std::string::npos) << int{slot};
    EXPECT_NE(manual.find(hexOf(slot)), std::string::npos) << int{slot};
  }
  // The README must pair the number with the colour, as in "1 `#D55E00`", whereas the manual need
  // only contain the colour. Players are printed from 1 but ownerSlot counts from 0.
  for (unsigned player = 1; player <= 8; ++player) {
    const std::string entry = std::to_string(player) + " `" +
                              hexOf(palette::ownerSlot(static_cast<std::uint8_t>(player - 1))) +
                              "`";
    EXPECT_NE(readme.find(entry), std::string::npos) << entry;
    EXPECT_NE(manual.find(hexOf(palette::ownerSlot(static_cast<std::uint8_t>(player - 1)))),
              std::string::npos)
        << player;
  }
}

}  // namespace
}  // namespace keldorscan::keldormap
