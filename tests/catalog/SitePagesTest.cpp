// The catalog's pages as text: the escaping of every place a map's text
// lands, the page names, and the parts of a page that the browser tests
// cannot tell apart from a working script (the embedded files).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SiteFiles.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {
namespace {

struct EscapeCase {
  std::string input;
  std::string text;
  std::string attribute;
  std::string url;
};

TEST(HtmlEscape, EachPlaceEscapesWhatWouldEndIt) {
  const EscapeCase cases[] = {
      {"plain words", "plain words", "plain words", "plain%20words"},
      {"</td><script>x()</script>", "&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;",
       "&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;",
       "%3C%2Ftd%3E%3Cscript%3Ex%28%29%3C%2Fscript%3E"},
      {"\"><img src=x onerror='a'>", "\"&gt;&lt;img src=x onerror='a'&gt;",
       "&quot;&gt;&lt;img src=x onerror=&#39;a&#39;&gt;",
       "%22%3E%3Cimg%20src%3Dx%20onerror%3D%27a%27%3E"},
      {"javascript:alert(1)", "javascript:alert(1)", "javascript:alert(1)",
       "javascript%3Aalert%281%29"},
      {"a&amp;b", "a&amp;amp;b", "a&amp;amp;b", "a%26amp%3Bb"},
      // Controls shown by their escapes, tab and line feed too: on a page
      // they would look like a blank.
      {"\x1b[2J\t\n\r\x7f", "\\x1B[2J\\x09\\x0A\\x0D\\x7F", "\\x1B[2J\\x09\\x0A\\x0D\\x7F",
       "%1B%5B2J%09%0A%0D%7F"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b", "a%00b"},
      // C1 controls, the bidirectional override that would make this read as
      // a .doc, zero width and other invisible format characters, a tag.
      {"\xC2\x9B"
       "1m",
       "\\u009B1m", "\\u009B1m", "%C2%9B1m"},
      {"safe-map\xE2\x80\xAE"
       "dup.cod.pud",
       "safe-map\\u202Edup.cod.pud", "safe-map\\u202Edup.cod.pud", "safe-map%E2%80%AEdup.cod.pud"},
      {"a\xE2\x80\x8B"
       "b\xEF\xBB\xBF"
       "c\xC2\xAD"
       "d\xE2\x81\xA6"
       "e\xF3\xA0\x80\x81",
       "a\\u200Bb\\uFEFFc\\u00ADd\\u2066e\\U000E0001",
       "a\\u200Bb\\uFEFFc\\u00ADd\\u2066e\\U000E0001",
       "a%E2%80%8Bb%EF%BB%BFc%C2%ADd%E2%81%A6e%F3%A0%80%81"},
      // Bytes that are not UTF-8 by their value, not as one U+FFFD for all.
      {"a\x80"
       "b\xC3"
       "c\xFF",
       "a\\x80b\\xC3c\\xFF", "a\\x80b\\xC3c\\xFF", "a%80b%C3c%FF"},
      // A backslash that could start an escape is doubled; others stay.
      {"C:\\MAPS\\x0A\\\\u\\", "C:\\MAPS\\\\x0A\\\\\\\\u\\", "C:\\MAPS\\\\x0A\\\\\\\\u\\",
       "C%3A%5CMAPS%5Cx0A%5C%5Cu%5C"},
      {"\\\n", "\\\\\\x0A", "\\\\\\x0A", "%5C%0A"},
      // UTF-8 passes through text and attributes, and is percent-encoded in a URL.
      {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9", "Caf%C3%A9"},
      {"a-b_c.d~e", "a-b_c.d~e", "a-b_c.d~e", "a-b_c.d~e"},
  };
  for (const EscapeCase& c : cases) {
    std::string text, attribute, url;
    appendHtmlText(text, c.input);
    appendHtmlAttribute(attribute, c.input);
    appendUrlSegment(url, c.input);
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(attribute, c.attribute) << c.input;
    EXPECT_EQ(url, c.url) << c.input;
  }
}

TEST(SitePaths, PageStemsAreSafeStableAndDistinctPerPath) {
  const std::string north = mapPageStem("maps/north/Forest Pass.pud");
  EXPECT_EQ(north.substr(0, 12), "Forest_Pass-");
  EXPECT_EQ(north.size(), 12U + 16U);
  EXPECT_EQ(north, mapPageStem("maps/north/Forest Pass.pud"));
  EXPECT_NE(north, mapPageStem("maps/south/Forest Pass.pud"));
  EXPECT_NE(north, mapPageStem("maps/north/forest pass.pud"));
  const std::string hostile = mapPageStem("x/javascript:alert('1')\"<b>.PUD");
  EXPECT_EQ(hostile.substr(0, hostile.size() - 16), "javascript_alert__1____b_-");
  // Names without a stem, and long names, still give a short usable name.
  EXPECT_EQ(mapPageStem(".pud").substr(0, 5), "_pud-");
  EXPECT_EQ(mapPageStem("dir/").substr(0, 4), "map-");
  EXPECT_EQ(mapPageStem(std::string(300, 'a') + ".pud").size(), 48U + 1U + 16U);
}

// The folders worked out by hand from the 64-bit FNV-1a hash of each stem:
// its lowest byte in two hexadecimal digits.
TEST(SitePaths, MapFilesAreInTheFolderTheirStemsHashGives) {
  const struct {
    std::string_view stem;
    std::string_view folder;
  } cases[] = {
      {"Forest_Pass-0123456789abcdef", "maps/eb"},
      {"Forest_Pass-0123456789abcdef-2", "maps/c0"},  // a second map of that name
      {"map-0000000000000000", "maps/74"},
      {"x", "maps/07"},
      {"", "maps/25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapFolder(c.stem), c.folder) << c.stem;
  }
  const MapFiles files = mapFiles("north/Forest Pass.PUD", "x");
  EXPECT_EQ(files.folder, "maps/07/x");
  EXPECT_EQ(files.all(true, true),
            (std::vector<std::string>{"maps/07/x/index.html", "maps/07/x/info.json",
                                      "maps/07/x/picture.png", "maps/07/x/picture.html",
                                      "maps/07/x/Forest Pass.PUD"}));
  EXPECT_EQ(files.all(false, false),
            (std::vector<std::string>{"maps/07/x/index.html", "maps/07/x/info.json"}));
}

// A download is saved under the map's own name, which never takes the name
// of another file of its folder, nor one that a server shows as a page.
TEST(SitePaths, DownloadKeepsTheMapsOwnNameAndItsAddressIsEncoded) {
  const std::pair<std::string_view, std::string_view> names[] = {
      {"north/Forest Pass.pud", "Forest Pass.pud"},
      {"x.PuD", "x.PuD"},
      {"index.html", "index.html.pud"},
      {"a/picture.png", "picture.png.pud"},
      {"info.json", "info.json.pud"},
      {"plain", "plain.pud"},
      {".pud", ".pud.pud"},
      {"x.pudx", "x.pudx.pud"},
  };
  for (const auto& [name, download] : names) {
    EXPECT_EQ(downloadName(name), download) << name;
  }
  EXPECT_EQ(siteAddress("maps/07/x/Forest Pass.pud"), "maps/07/x/Forest%20Pass.pud");
  EXPECT_EQ(siteAddress("maps/07/x/a%b?#\xff.pud"), "maps/07/x/a%25b%3F%23%FF.pud");
}

TEST(SitePages, EveryPageCarriesThePolicyAndTheSiteFiles) {
  CatalogRow row;
  row.name = "maps/a.pud";
  row.stem = mapPageStem(row.name);
  MapPage map;
  map.name = row.name;
  map.stem = row.stem;
  map.pictureWidth = 64;
  map.pictureHeight = 64;
  const std::string pages[] = {indexPage({row}, {}), mapPage(map), largePicturePage(map)};
  for (const std::string& page : pages) {
    EXPECT_NE(page.find(std::string("http-equiv=\"Content-Security-Policy\" content=\"") +
                        std::string(kContentSecurityPolicy) + "\""),
              std::string::npos);
    EXPECT_NE(page.find("catalog.css\">"), std::string::npos);
    EXPECT_NE(page.find("catalog.js\" defer></script>"), std::string::npos);
    // No inline script or style that the policy would refuse.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("style="), std::string::npos);
  }
}

// A map's name in each picture's alt text, as an attribute: its quote and
// angle brackets escaped, so that it cannot end the attribute or the tag.
TEST(SitePages, PictureAltTextsEscapeTheMapsName) {
  const std::string name = "x\"><img src=y onerror='z()'>.pud";
  const std::string escaped = "x&quot;&gt;&lt;img src=y onerror=&#39;z()&#39;&gt;.pud";
  CatalogRow row;
  row.name = name;
  row.stem = "x-0";
  row.pictureWidth = 64;
  row.pictureHeight = 32;
  MapPage map;
  map.name = name;
  map.stem = "x-0";
  map.pictureWidth = 64;
  map.pictureHeight = 32;
  const struct {
    const char* page;
    std::string text;
    std::string alt;
  } cases[] = {
      {"index", indexPage({row}, {}), " alt=\"Picture of " + escaped + "\">"},
      {"map page", mapPage(map), " alt=\"Picture of the terrain and units of " + escaped},
      {"large picture", largePicturePage(map),
       " alt=\"Picture of the terrain and units of " + escaped},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.text.find(c.alt), std::string::npos) << c.page << ":\n" << c.text;
    EXPECT_EQ(c.text.find("<img src=y"), std::string::npos) << c.page;
  }
}

TEST(SitePages, UnreadableMapRowSaysWhyAndLinksNowhere) {
  CatalogRow row;
  row.name = "gone<.pud";
  row.stem = mapPageStem(row.name);
  row.error = "No such file or directory";
  const std::string page = indexPage({row}, {});
  EXPECT_NE(page.find("<tr class=\"unreadable\">"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\" class=\"name\">gone&lt;.pud</th>"), std::string::npos);
  EXPECT_NE(page.find("Not readable: No such file or directory"), std::string::npos);
  EXPECT_EQ(page.find("<a href=\"maps/"), std::string::npos);
}

TEST(SitePages, LongListsAreCutWithANote) {
  MapPage map;
  map.name = "big.pud";
  const std::vector<UnitRecordFields> units(3);
  map.units = units;
  map.facts.units = 25'000;
  const std::string page = mapPage(map);
  EXPECT_NE(page.find("The first 3 of 25,000 units are shown"), std::string::npos);
}

TEST(SitePages, GroupedNumbers) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {637500, "637,500"},
      {18446744073709551615ULL, "18,446,744,073,709,551,615"}};
  for (const auto& [value, expected] : cases) {
    std::string out;
    appendGroupedNumber(out, value);
    EXPECT_EQ(out, expected);
  }
}

TEST(SitePages, NamesBreakAfterSlashesAndLongDescriptionsAreCut) {
  std::string name;
  appendMapName(name, "archive/000/<map>.pud");
  EXPECT_EQ(name, "archive/<wbr>000/<wbr>&lt;map&gt;.pud");
  // Cut at a character's start: "é" is two bytes, so a cut in it goes back.
  const std::pair<std::size_t, std::string_view> cuts[] = {{10,
                                                            "abcd\xC3\xA9"
                                                            "f"},
                                                           {6, "abcd\xC3\xA9"},
                                                           {5, "abcd"},
                                                           {4, "abcd"},
                                                           {0, ""}};
  for (const auto& [limit, expected] : cuts) {
    EXPECT_EQ(leadingCharacters("abcd\xC3\xA9"
                                "f",
                                limit),
              expected)
        << limit;
  }
  CatalogRow row;
  row.name = "long.pud";
  row.stem = "long-0";
  row.description = std::string(4096, 'w');
  const std::string page = indexPage({row}, {});
  // The row shows 160 bytes and an ellipsis; the whole text is there for the search.
  EXPECT_NE(page.find("<div class=\"text\">" + std::string(160, 'w') + "…</div>"),
            std::string::npos);
  EXPECT_NE(page.find("data-text=\"" + std::string(4096, 'w') + "\""), std::string::npos);
}

TEST(SitePages, TitleAndDownloadOnTheIndexAndTheMapPage) {
  SiteSettings settings{.title = "Winter <maps>", .downloads = true};
  CatalogRow row;
  row.name = "north/a b.pud";
  row.stem = "a_b-0";
  row.bytes = 4538;
  row.download = true;
  const std::string index = indexPage({row}, settings);
  EXPECT_NE(index.find("<title>Winter &lt;maps&gt;</title>"), std::string::npos);
  EXPECT_NE(index.find("<h1>Winter &lt;maps&gt;</h1>"), std::string::npos);
  EXPECT_NE(
      index.find("<a class=\"download\" href=\"maps/4c/a_b-0/a%20b.pud\" download=\"a b.pud\">"
                 "Download, 4,538 bytes</a>"),
      std::string::npos);
  MapPage map;
  map.name = row.name;
  map.stem = row.stem;
  map.site = settings;
  map.facts.bytes = 1;
  map.download = true;
  const std::string page = mapPage(map);
  EXPECT_NE(page.find("<title>north/a b.pud - Winter &lt;maps&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<a class=\"download\" href=\"a%20b.pud\" download=\"a b.pud\">"
                      "Download, 1 byte</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"info.json\""), std::string::npos);
  // Without downloads, no link to a file that is not there.
  row.download = false;
  map.download = false;
  EXPECT_EQ(indexPage({row}, settings).find("a%20b.pud"), std::string::npos);
  EXPECT_EQ(mapPage(map).find("a%20b.pud"), std::string::npos);
}

// A name and a description with a line feed, a bidirectional override and
// a zero width space: wherever they land, on the index and the map's page,
// they show their escapes, and none of those characters is left.
TEST(SitePages, InvisibleCharactersOfNamesAndTextsAreShownWhereverTheyLand) {
  const SiteSettings settings{.title = "Maps", .downloads = true};
  CatalogRow row;
  row.name =
      "new\nsafe-map\xE2\x80\xAE"
      "dup.cod.pud";
  row.stem = "s-0";
  row.description = "two\xE2\x80\x8Bwords";
  row.pictureWidth = 8;
  row.pictureHeight = 8;
  row.download = true;
  MapPage map;
  map.name = row.name;
  map.stem = row.stem;
  map.site = settings;
  map.facts.description = row.description;
  map.pictureWidth = 8;
  map.pictureHeight = 8;
  map.download = true;
  for (const std::string& page : {indexPage({row}, settings), mapPage(map)}) {
    for (const std::string invisible : {"\xE2\x80\xAE", "\xE2\x80\x8B"}) {
      EXPECT_EQ(page.find(invisible), std::string::npos) << page;
    }
    EXPECT_EQ(page.find("new\n"), std::string::npos) << page;
    EXPECT_NE(page.find("safe-map\\u202Edup.cod.pud"), std::string::npos) << page;
    EXPECT_NE(page.find("two\\u200Bwords"), std::string::npos) << page;
  }
}

TEST(SitePages, ProblemsAreSummedUpAtTheTopOfTheMapPage) {
  MapPage map;
  map.name = "cut.pud";
  map.stem = "cut-0";
  map.pictureWidth = 64;
  map.pictureHeight = 64;
  const std::vector<MapProblem> problems = {
      {4063, kUnitTag, "the section declares 40 bytes but holds 28"}, {5000, std::nullopt, "b"}};
  map.problems = problems;
  map.facts.problems = 2;
  const std::string page = mapPage(map);
  const std::size_t summary = page.find("<p class=\"problem-summary\"");
  ASSERT_NE(summary, std::string::npos);
  EXPECT_LT(summary, page.find("<figure"));
  EXPECT_NE(page.find("<strong>2 problems</strong>", summary), std::string::npos);
  EXPECT_NE(page.find("The first: At byte 4063, in section “UNIT”", summary), std::string::npos);
  EXPECT_NE(page.find("<a href=\"#problems\">See the list</a>", summary), std::string::npos);
  EXPECT_NE(page.find("<section id=\"problems\">"), std::string::npos);
  // A sound map has no summary.
  map.problems = {};
  map.facts.problems = 0;
  EXPECT_EQ(mapPage(map).find("problem-summary"), std::string::npos);
}

TEST(SitePages, MarksAndLegendOverThePicture) {
  MapPage map;
  map.name = "marks.pud";
  map.stem = "marks-0";
  map.pictureWidth = 256;  // 128 x 64 tiles at 2 pixels, shown at 4
  map.pictureHeight = 128;
  map.pictureScale = 2;
  const std::vector<UnitRecordFields> units = {
      {.x = 10, .y = 20, .type = 94, .owner = 1},
      {.x = 1, .y = 2, .type = 92, .owner = 15},
      {.x = 3, .y = 4, .type = 93, .owner = 15},
      {.x = 5, .y = 6, .type = 0, .owner = 0},
      {.x = 200, .y = 2, .type = 92, .owner = 15}};  // outside the picture
  map.units = units;
  const std::string page = mapPage(map);
  // The marks in tiles, half a width of 5 pixels at 4 pixels a tile.
  EXPECT_NE(page.find("<svg class=\"marks\" viewBox=\"0 0 128 64\""), std::string::npos);
  EXPECT_NE(page.find("<circle class=\"start\" cx=\"10.50\" cy=\"20.50\" r=\"1.25\" "
                      "stroke=\"#0072b2\"/>"),
            std::string::npos);
  EXPECT_NE(page.find("<polygon class=\"gold\" points=\"1.50,0.88 3.12,2.50 1.50,4.12 "
                      "-0.12,2.50\"/>"),
            std::string::npos);
  EXPECT_NE(page.find("<circle class=\"oil\" cx=\"3.50\" cy=\"4.50\" r=\"1.25\"/>"),
            std::string::npos);
  EXPECT_EQ(page.find("cx=\"5.50\""), std::string::npos);  // an ordinary unit: in the picture
  EXPECT_EQ(page.find("200.50"), std::string::npos);
  // The picture links to its large page, which shows it 1024 pixels wide.
  EXPECT_NE(page.find("<a class=\"picture\" href=\"picture.html\"><img "
                      "src=\"picture.png\" width=\"512\" height=\"256\""),
            std::string::npos);
  EXPECT_NE(page.find("<img src=\"../../../legend.png\" alt=\"Legend: "), std::string::npos);
  const std::string large = largePicturePage(map);
  EXPECT_NE(large.find("<img src=\"picture.png\" width=\"1024\" height=\"512\""),
            std::string::npos);
  EXPECT_NE(large.find("r=\"0.62\""), std::string::npos);  // 5 pixels at 8 a tile
  EXPECT_NE(large.find("legend.png"), std::string::npos);
}

std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(SiteFiles, ProgramCarriesTheStylesheetAndScriptAsTheyAre) {
  EXPECT_EQ(kCatalogStylesheet, fileContent(KELDORMAP_SITE_DIR "/catalog.css"));
  EXPECT_EQ(kCatalogScript, fileContent(KELDORMAP_SITE_DIR "/catalog.js"));
  EXPECT_FALSE(kCatalogScript.empty());
}

}  // namespace
}  // namespace keldorscan::keldormap
