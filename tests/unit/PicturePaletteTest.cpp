#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keldormap/picture/PicturePalette.hpp"

namespace keldorscan::keldormap {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

double linear(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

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
  for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
  const Matrix toXyz{
      {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
  const Vector xyz = times(toXyz, rgb);
  const Vector white{0.95047, 1.0, 1.08883};
  Vector f{};
  for (std::size_t i = 0; i < 3; ++i) {
    const double t = xyz[i] / white[i];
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
  std::ifstream file(std::string(KELDORSCAN_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string hexOf(std::uint8_t slot) {
  const Rgb rgb = palette::kColours[slot];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
  return text;
}

// The line of `text` that holds `key`, or empty.
std::string lineWith(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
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
    EXPECT_NE(row.find(colour), std::string::npos) << row;
    std::string manualName = name;
    for (std::size_t dash = manualName.find('-'); dash != std::string::npos;
         dash = manualName.find('-', dash + 2)) {
      manualName.replace(dash, 1, "\\-");
    }
    const std::size_t entry =
        manual.find(".B " + manualName + "\ntile values " + std::to_string(tileClass.low) +
                    "\\(en" + std::to_string(tileClass.high));
    ASSERT_NE(entry, std::string::npos);
    const std::size_t line = manual.find('\n', entry) + 1;
    const std::string values = manual.substr(line, manual.find('\n', line) - line);
    EXPECT_NE(values.find(colour), std::string::npos) << values;
  }
  for (const std::uint8_t slot : {palette::kNoDataDark, palette::kNoDataLight, palette::kNeutral,
                                  palette::kGoldMine, palette::kOilPatch}) {
    EXPECT_NE(readme.find(hexOf(slot)), std::string::npos) << int{slot};
    EXPECT_NE(manual.find(hexOf(slot)), std::string::npos) << int{slot};
  }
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
