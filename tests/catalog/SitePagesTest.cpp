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

TEST(SiteLayout, PageStemsAreSafeStableAndDistinctPerPath) {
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
TEST(SiteLayout, MapFilesAreInTheFolderTheirStemsHashGives) {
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
  EXPECT_EQ(files.all(true, true, true),
            (std::vector<std::string>{"maps/07/x/index.html", "maps/07/x/info.json",
                                      "maps/07/x/picture.png", "maps/07/x/Forest Pass.PUD"}));
  EXPECT_EQ(files.all(false, false, false), (std::vector<std::string>{"maps/07/x/index.html"}));
  EXPECT_EQ(files.all(true, false, false),
            (std::vector<std::string>{"maps/07/x/index.html", "maps/07/x/picture.png"}));
  // The index's pages and data parts at the site's top.
  EXPECT_EQ(indexPageName(0), "index.html");
  EXPECT_EQ(indexPageName(1), "page-2.html");
  EXPECT_EQ(indexPartName(0), "rows-1.js");
}

// A download is saved under the map's own name, which never takes the name
// of another file of its folder, nor one that a server shows as a page.
TEST(SiteLayout, DownloadKeepsTheMapsOwnNameAndItsAddressIsEncoded) {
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
  // At most 255 bytes, a character never cut: 83 three-byte characters and
  // ".pud".
  std::string threeBytes;
  for (int i = 0; i < 90; ++i) threeBytes += "\xe2\x82\xac";
  EXPECT_EQ(downloadName("a/" + threeBytes), threeBytes.substr(0, 3 * 83) + ".pud");
  EXPECT_EQ(downloadName(std::string(251, 'x') + ".pud"), std::string(251, 'x') + ".pud");
  EXPECT_EQ(downloadName(std::string(252, 'x')), std::string(251, 'x') + ".pud");
  for (const auto& [name, download] : names) {
    EXPECT_EQ(downloadName(name), download) << name;
  }
  EXPECT_EQ(siteAddress("maps/07/x/Forest Pass.pud"), "maps/07/x/Forest%20Pass.pud");
  EXPECT_EQ(siteAddress("maps/07/x/a%b?#\xff.pud"), "maps/07/x/a%25b%3F%23%FF.pud");
}

// The first static page of the index of `rows`.
std::string indexPage(const std::vector<CatalogRow>& rows, const SiteSettings& settings = {}) {
  return CatalogIndex(rows, settings).page(0);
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
  const struct {
    std::string page;
    std::string top;
  } pages[] = {{indexPage({row}), ""}, {mapPage(map), "../../../"}};
  for (const auto& [page, top] : pages) {
    EXPECT_NE(page.find(std::string("http-equiv=\"Content-Security-Policy\" content=\"") +
                        std::string(kContentSecurityPolicy) + "\""),
              std::string::npos);
    EXPECT_NE(
        page.find("<link rel=\"icon\" href=\"" + top + "favicon.svg\" type=\"image/svg+xml\">"),
        std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"" + top + "catalog.css\">"),
              std::string::npos);
    EXPECT_NE(page.find("<script src=\"" + top + "catalog.js\" defer></script>"),
              std::string::npos);
    // No inline script or style that the policy would refuse, and no
    // stylesheet of the owner's that was not asked for.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("style="), std::string::npos);
    EXPECT_EQ(page.find("own.css"), std::string::npos);
  }
}

// The owner's header and footer as they are, on every page, "{{top}}" made
// the path to the site's top; their stylesheet after the site's.
TEST(SitePages, OwnersHeaderFooterAndStylesheetOnEveryPage) {
  SiteSettings settings;
  settings.header = "<a href=\"{{top}}about.html\">About <b>us</b></a>";
  settings.footer = "<p>&copy; the club {{top}}</p>";
  settings.ownStylesheet = true;
  CatalogRow row;
  row.name = "a.pud";
  row.stem = "a-0";
  MapPage map;
  map.name = "a.pud";
  map.stem = "a-0";
  map.site = settings;
  const struct {
    std::string page;
    std::string top;
  } pages[] = {{indexPage({row}, settings), ""}, {mapPage(map), "../../../"}};
  for (const auto& [page, top] : pages) {
    const std::size_t site = page.find("<link rel=\"stylesheet\" href=\"" + top + "catalog.css\">");
    const std::size_t own = page.find("<link rel=\"stylesheet\" href=\"" + top + "own.css\">");
    ASSERT_NE(own, std::string::npos) << page;
    EXPECT_LT(site, own);
    const std::size_t header = page.find("<body>\n<div class=\"owner-header\"><a href=\"" + top +
                                         "about.html\">About <b>us</b></a></div>\n");
    const std::size_t footer = page.find("<div class=\"owner-footer\"><p>&copy; the club " + top +
                                         "</p></div>\n</body>\n</html>\n");
    EXPECT_NE(header, std::string::npos) << page;
    EXPECT_NE(footer, std::string::npos) << page;
    EXPECT_EQ(footer + std::string_view("<div class=\"owner-footer\"><p>&copy; the club ").size() +
                  top.size() + std::string_view("</p></div>\n</body>\n</html>\n").size(),
              page.size());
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
      {"index", indexPage({row}), " alt=\"Picture of " + escaped + "\">"},
      {"map page", mapPage(map), " alt=\"Picture of the terrain and units of " + escaped},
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
  const std::string page = indexPage({row});
  EXPECT_NE(page.find("<tr class=\"unreadable\"><td class=\"picture\"></td>"
                      "<th scope=\"row\" class=\"name\">gone&lt;.pud</th>"
                      "<td class=\"description\"><div class=\"text\">Not readable: No such file "
                      "or directory</div></td><td></td><td></td><td></td><td></td><td></td><td>"
                      "</td><td class=\"number problems\">unreadable</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<a href=\"maps/"), std::string::npos);
  EXPECT_NE(CatalogIndex({row}, {}).part(0).find(
                "[\"gone\\u003C.pud\",\"\",0,-1,[],null,null,0,0,0,-1,-1,\"" +
                mapFolder(row.stem).substr(5) + "/" + row.stem +
                "\",0,0,\"\",\"No such file or directory\",\"\"]"),
            std::string::npos);
}

TEST(SitePages, LongListsAreCutWithANote) {
  MapPage map;
  map.name = "big.pud";
  const std::vector<SectionSpan> sections(3);
  map.sections = sections;
  map.facts.sections = 25'000;
  const std::string page = mapPage(map);
  EXPECT_NE(page.find("The first 3 of 25,000 sections are shown."), std::string::npos);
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
  const std::string page = indexPage({row});
  // The row shows 160 bytes and an ellipsis; the whole text is in the data,
  // for the search.
  EXPECT_NE(page.find("<div class=\"text\">" + std::string(160, 'w') + "…</div>"),
            std::string::npos);
  EXPECT_EQ(page.find(std::string(161, 'w')), std::string::npos);
  EXPECT_NE(CatalogIndex({row}, {}).part(0).find("[\"long.pud\",\"" + std::string(160, 'w') +
                                                 "\",\"" + std::string(4096, 'w') + "\","),
            std::string::npos);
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
  // The info object is linked only where the site has it.
  EXPECT_EQ(page.find("info.json"), std::string::npos);
  map.site.mapJson = true;
  EXPECT_NE(mapPage(map).find(" · <a href=\"info.json\" type=\"application/json\">"),
            std::string::npos);
  // Without downloads, no link to a file that is not there.
  row.download = false;
  map.download = false;
  EXPECT_EQ(indexPage({row}, settings).find("a%20b.pud"), std::string::npos);
  EXPECT_EQ(mapPage(map).find("a%20b.pud"), std::string::npos);
}

// A name and a description with a line feed, a bidirectional override and
// a zero width space: wherever they land, on the index, in its data and on
// the map's page, they show their escapes, and none of those characters is
// left.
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
  const struct {
    std::string text;
    std::string_view backslash;  // as the text holds one
  } texts[] = {{indexPage({row}, settings), "\\"},
               {mapPage(map), "\\"},
               {CatalogIndex({row}, settings).part(0), "\\\\"}};
  for (const auto& [text, backslash] : texts) {
    for (const std::string invisible : {"\xE2\x80\xAE", "\xE2\x80\x8B"}) {
      EXPECT_EQ(text.find(invisible), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("new\n"), std::string::npos) << text;
    EXPECT_NE(text.find("new" + std::string(backslash) + "x0Asafe-map" + std::string(backslash) +
                        "u202Edup.cod.pud"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("two" + std::string(backslash) + "u200Bwords"), std::string::npos) << text;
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
  // The list, then the file's make in a closed block, last on the page.
  const std::size_t list = page.find("<section id=\"problems\">");
  const std::size_t details = page.find("<details class=\"file\">\n<summary>");
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(list, details);
  EXPECT_EQ(page.find("<details", details + 1), std::string::npos);
  EXPECT_EQ(page.find("</details>\n</main>\n"), page.find("</details>", details));
  // A sound map has no summary and no list.
  map.problems = {};
  map.facts.problems = 0;
  EXPECT_EQ(mapPage(map).find("problem-summary"), std::string::npos);
  EXPECT_EQ(mapPage(map).find("id=\"problems\""), std::string::npos);
}

TEST(SitePages, MarksAndLegendOverThePicture) {
  MapPage map;
  map.name = "marks.pud";
  map.stem = "marks-0";
  map.pictureWidth = 256;  // 128 x 64 tiles at 2 pixels, shown at 4
  map.pictureHeight = 128;
  map.pictureScale = 2;
  UnitTally units;
  for (const UnitRecordFields& unit : std::vector<UnitRecordFields>{
           {.x = 10, .y = 20, .type = 94, .owner = 1},
           {.x = 1, .y = 2, .type = 92, .owner = 15},
           {.x = 3, .y = 4, .type = 93, .owner = 15},
           {.x = 5, .y = 6, .type = 0, .owner = 0},
           {.x = 200, .y = 2, .type = 92, .owner = 15}}) {  // outside the picture
    units.add(unit);
  }
  map.units = &units;
  const std::string page = mapPage(map);
  // The marks in tiles, half a width of 5 pixels at 4 pixels a tile.
  EXPECT_NE(page.find("<svg class=\"marks\" viewBox=\"0 0 128 64\""), std::string::npos);
  // Each at its tile's centre, the start locations in their owner's colour.
  EXPECT_NE(page.find("<g transform=\"translate(.5 .5)\"><g class=\"start\" stroke=\"#0072b2\">"
                      "<circle cx=\"10\" cy=\"20\" r=\"1.25\"/></g>"
                      "<path class=\"gold\" d=\"M1 2m0-1.62l1.62 1.62-1.62 1.62-1.62-1.62z\"/>"
                      "<g class=\"oil\"><circle cx=\"3\" cy=\"4\" r=\"1.25\"/></g></g></svg>"),
            std::string::npos);
  EXPECT_EQ(page.find("cx=\"5\""), std::string::npos);  // an ordinary unit: in the picture
  EXPECT_EQ(page.find("M200"), std::string::npos);
  // The picture links to its file, shown twice as large on the page.
  EXPECT_NE(page.find("<a class=\"picture\" href=\"picture.png\"><img "
                      "src=\"picture.png\" width=\"512\" height=\"256\""),
            std::string::npos);
  EXPECT_NE(page.find("<img src=\"../../../legend.png\" alt=\"Legend: "), std::string::npos);
}

// The words of a count of units, written by hand.
TEST(MapPageWords, UnitsCountedInTheirPlural) {
  const struct {
    std::uint64_t count;
    std::uint8_t type;
    std::string_view words;
  } cases[] = {
      {1, 74, "1 Town Hall"},
      {4, 2, "4 Peasants"},
      {2, 0, "2 Footmen"},
      {3, 60, "3 Human Barracks"},
      {2, 100, "2 Circles of Power"},
      {2, 45, "2 Dragon Eyes of Kilrog"},
      {5, 70, "5 Gryphon Aviaries"},
      {2, 62, "2 Churches"},
      {2, 82, "2 Human Blacksmiths"},
      {1'200, 103, "1,200 Walls"},
      {2, 40, "2 Gnomish Flying Machines"},
      {1, 20, "1 unit of type 20"},
      {3, 200, "3 units of type 200"},
      {0, 3, "0 Peons"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countedUnits(c.count, c.type), c.words) << int{c.type};
  }
  EXPECT_EQ(controllerWords(5), "person");
  EXPECT_EQ(controllerWords(6), "rescue (passive)");
  EXPECT_EQ(controllerWords(2), "controller 2");
  EXPECT_EQ(raceWords(std::nullopt), "race not in the file");
  EXPECT_EQ(raceWords(1), "orc");
  EXPECT_EQ(raceWords(9), "race 9");
}

// A map page's facts for a player, against values worked out by hand.
TEST(MapPageWords, PageShowsPlayersCountedUnitsStartsAndResources) {
  MapPage map;
  map.name = "north/isle.pud";
  map.stem = "isle-0";
  map.folder = "2019";
  map.facts.description = "An isle";
  map.facts.size = MapDimensions{64, 96};
  map.facts.tileset = 1;
  map.facts.units = 9;
  map.facts.totals = {.trees = 1500, .gold = 200000, .oil = 12500};
  map.facts.players[0] = {
      .race = 0, .controller = 5, .ai = 0, .gold = 2000, .lumber = 1000, .oil = 500};
  map.facts.players[1] = {
      .race = 1, .controller = 4, .ai = 1, .gold = 1500, .lumber = 900, .oil = 0};
  map.facts.players[2] = {.race = 0, .controller = 3};  // not in play
  UnitTally units;
  for (const UnitRecordFields& unit :
       std::vector<UnitRecordFields>{{.x = 3, .y = 4, .type = 2, .owner = 0},
                                     {.x = 4, .y = 4, .type = 74, .owner = 0},
                                     {.x = 5, .y = 4, .type = 2, .owner = 0},
                                     {.x = 9, .y = 9, .type = 3, .owner = 1},
                                     {.x = 2, .y = 2, .type = 94, .owner = 0},
                                     {.x = 50, .y = 60, .type = 95, .owner = 1},
                                     {.x = 10, .y = 11, .type = 92, .owner = 15, .value = 80},
                                     {.x = 12, .y = 13, .type = 93, .owner = 15, .value = 5},
                                     {.x = 1, .y = 1, .type = 57, .owner = 15}}) {
    units.add(unit);
  }
  map.units = &units;
  const std::string page = mapPage(map);
  // Each part a run of lines, in the page's order.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  const std::string_view expected[] = {
      "<h1 class=\"name\">north/<wbr>isle.pud</h1>\n<p class=\"folder\">In 2019</p>\n",
      "<tr><th scope=\"row\">Description</th><td class=\"text\">An isle</td></tr>\n"
      "<tr><th scope=\"row\">Size</th><td>64 rows × 96 columns</td></tr>\n"
      "<tr><th scope=\"row\">Tileset</th><td>winter</td></tr>\n"
      "<tr><th scope=\"row\">Players</th><td>2 in play</td></tr>\n"
      "<tr><th scope=\"row\">Units</th><td>9</td></tr>\n"
      "<tr><th scope=\"row\">Gold</th><td class=\"number\">200,000</td></tr>\n"
      "<tr><th scope=\"row\">Oil</th><td class=\"number\">12,500</td></tr>\n"
      "<tr><th scope=\"row\">Trees</th><td class=\"number\">1,500</td></tr>\n",
      "<tr><th scope=\"row\">1<td>human<td>person<td>2,000<td>1,000<td>500</tr>\n"
      "<tr><th scope=\"row\">2<td>orc<td>computer<td>1,500<td>900<td>0</tr>\n</tbody>",
      "<li><strong>Player 1, human:</strong> 2 Peasants, 1 Town Hall</li>\n"
      "<li><strong>Player 2, orc:</strong> 1 Peon</li>\n"
      "<li><strong>Player 16:</strong> 1 Critter</li>\n</ul>",
      "<li>Player 1, human: x 2, y 2</li>\n<li>Player 2, orc: x 50, y 60</li>\n</ul>",
      "<tr><td>Gold mine<td>x 10, y 11<td>200,000</tr>\n"
      "<tr><td>Oil patch<td>x 12, y 13<td>12,500</tr>\n",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  std::size_t at = 0;
  for (const std::string_view part : expected) {
    const std::size_t found = page.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << "\n--- in ---\n" << page;
    if (found != std::string::npos) at = found + part.size();
  }
  // The player not in play is only in the file's block, among its player
  // sections.
  EXPECT_LT(page.find("<details"), page.find("<th scope=\"row\">3<td>"));
}

// The index of 250 maps: three static pages, each with its rows, its
// counter and its links to the pages beside it.
TEST(CatalogIndexPages, StaticPagesOfRowsLinkedToEachOther) {
  std::vector<CatalogRow> rows(250);
  for (std::size_t index = 0; index < rows.size(); ++index) {
    rows[index].name = "map" + std::to_string(index) + ".pud";
    rows[index].stem = "map" + std::to_string(index);
  }
  const CatalogIndex index(rows, {});
  ASSERT_EQ(index.pages(), 3U);
  EXPECT_EQ(index.parts(), 1U);
  const struct {
    std::size_t page;
    std::string_view name;
    std::string_view counter;
    std::string_view pager;
    std::string_view firstRow;
    std::string_view lastRow;
  } cases[] = {
      {0, "index.html", "1–100 of 250 maps",
       "<span>Page 1 of 3</span> <a rel=\"next\" href=\"page-2.html\">Next page</a></nav>",
       "map0.pud", "map99.pud"},
      {1, "page-2.html", "101–200 of 250 maps",
       "<a rel=\"prev\" href=\"index.html\">Previous page</a> <span>Page 2 of 3</span> "
       "<a rel=\"next\" href=\"page-3.html\">Next page</a></nav>",
       "map100.pud", "map199.pud"},
      {2, "page-3.html", "201–250 of 250 maps",
       "<a rel=\"prev\" href=\"page-2.html\">Previous page</a> <span>Page 3 of 3</span></nav>",
       "map200.pud", "map249.pud"},
  };
  for (const auto& c : cases) {
    const std::string page = index.page(c.page);
    EXPECT_EQ(CatalogIndex::pageName(c.page), c.name);
    EXPECT_NE(page.find("<output id=\"count\" aria-live=\"polite\">" + std::string(c.counter) +
                        "</output>"),
              std::string::npos)
        << c.name;
    EXPECT_NE(page.find(c.pager), std::string::npos) << c.name;
    EXPECT_NE(page.find(">" + std::string(c.firstRow) + "</a>"), std::string::npos) << c.name;
    EXPECT_NE(page.find(">" + std::string(c.lastRow) + "</a>"), std::string::npos) << c.name;
    // A hundred rows at most.
    std::size_t links = 0;
    for (std::size_t at = page.find("<tr>", page.find("<tbody>")); at != std::string::npos;
         at = page.find("<tr>", at + 1)) {
      ++links;
    }
    EXPECT_EQ(links, c.page < 2 ? 100U : 50U) << c.name;
    EXPECT_NE(page.find("data-rows=\"250\" data-parts=\"1\" data-page=\"" + std::to_string(c.page) +
                        "\" data-downloads>"),
              std::string::npos);
  }
  EXPECT_EQ(CatalogIndex::partName(0), "rows-1.js");
  // One map: no range, the word in the singular; no maps at all: a page still.
  EXPECT_NE(CatalogIndex(std::vector<CatalogRow>(rows.begin(), rows.begin() + 1), {})
                .page(0)
                .find(">1 of 1 map</output>"),
            std::string::npos);
  const std::vector<CatalogRow> noRows;
  const CatalogIndex none(noRows, {});
  EXPECT_EQ(none.pages(), 1U);
  EXPECT_EQ(none.parts(), 0U);
  EXPECT_NE(none.page(0).find(">no maps</output>"), std::string::npos);
}

// The data of a row, as the script reads it, written out by hand; the
// words its rows share are listed once, at the part's start.
TEST(CatalogIndexPages, DataPartHoldsEachRowsSearchedAndShownFields) {
  CatalogRow row;
  row.name = "north/a\"b.pud";
  row.stem = "a_b-0";
  row.folder = "2019";
  row.description = "Two \\x isles";
  row.rows = 64;
  row.columns = 128;
  row.tileset = "winter";
  row.players = {{0, 5}, {1, 4}};  // human and person, orc and computer
  row.units = 12;
  row.gold = 1000;
  row.oil = 500;
  row.problems = 2;
  row.bytes = 4538;
  row.download = true;
  row.pictureWidth = 256;
  row.pictureHeight = 128;
  CatalogRow other = row;
  other.name = "south/c.pud";
  other.stem = "c-0";
  other.folder.clear();
  other.players = {{1, 4}};
  other.tileset.reset();
  other.download = false;
  const std::string part = CatalogIndex({row, other}, {}).part(0);
  EXPECT_EQ(part,
            "catalogRows(0, [\"winter\",\"human\",\"person\",\"orc\",\"computer\"], [\n"
            "[\"north/a\\\"b.pud\",\"Two \\\\\\\\x isles\",0,0,[1,2,3,4],64,128,12,1000,500,2,"
            "4538,\"4c/a_b-0\",256,128,\"2019\",\"\",\"a%22b.pud\"],\n"
            "[\"south/c.pud\",\"Two \\\\\\\\x isles\",0,-1,[3,4],64,128,12,1000,500,2,-1,\"" +
                mapFolder("c-0").substr(5) + "/c-0\",256,128,\"\",\"\",\"\"]]);\n");
}

TEST(CatalogIndexPages, SizeClassesByTheLongerSide) {
  const struct {
    unsigned rows;
    unsigned columns;
    std::string_view key;
  } cases[] = {
      {32, 32, "s"},   {1, 1, "s"},   {32, 33, "m"},   {64, 64, "m"},
      {96, 20, "l"},   {65, 65, "l"}, {128, 97, "h"},  {128, 128, "h"},
      {129, 128, "x"}, {0, 0, "s"},   {65535, 1, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeClassOf(c.rows, c.columns).key, c.key) << c.rows << " x " << c.columns;
  }
  // The filter offers the classes the catalog has, in order.
  CatalogRow small;
  small.name = "a.pud";
  small.rows = 32;
  small.columns = 32;
  CatalogRow huge = small;
  huge.rows = 128;
  const std::string page = indexPage({huge, small});
  EXPECT_NE(page.find("<select id=\"size\"><option value=\"\">any</option>"
                      "<option value=\"s\" data-longest=\"32\">small (up to 32 tiles a side)"
                      "</option><option value=\"h\" data-longest=\"128\">huge (97 to 128)"
                      "</option></select>"),
            std::string::npos);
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
