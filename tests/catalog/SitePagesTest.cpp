// The catalog's pages as text: the escaping of every place a map's text
// lands, the page names, and the parts of a page that the browser tests
// cannot tell apart from a working script (the embedded files).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SiteFiles.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/catalog/site/SitePaths.hpp"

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
      // Controls shown as their pictures; tab and line feed kept.
      {"\x1b[2J\t\n\r\x7f", "\xE2\x90\x9B[2J\t\n\xE2\x90\x8D\xE2\x90\xA1",
       "\xE2\x90\x9B[2J\t\n\xE2\x90\x8D\xE2\x90\xA1", "%1B%5B2J%09%0A%0D%7F"},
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

TEST(SitePages, EveryPageCarriesThePolicyAndTheSiteFiles) {
  CatalogRow row;
  row.path = "maps/a.pud";
  row.stem = mapPageStem(row.path);
  MapPage map;
  map.path = row.path;
  map.stem = row.stem;
  const std::string pages[] = {indexPage({row}), mapPage(map)};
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

TEST(SitePages, UnreadableMapRowSaysWhyAndLinksNowhere) {
  CatalogRow row;
  row.path = "gone<.pud";
  row.stem = mapPageStem(row.path);
  row.error = "No such file or directory";
  const std::string page = indexPage({row});
  EXPECT_NE(page.find("<tr class=\"unreadable\">"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\" class=\"name\">gone&lt;.pud</th>"), std::string::npos);
  EXPECT_NE(page.find("Not readable: No such file or directory"), std::string::npos);
  EXPECT_EQ(page.find("<a href=\"maps/"), std::string::npos);
}

TEST(SitePages, LongListsAreCutWithANote) {
  MapPage map;
  map.path = "big.pud";
  map.units.resize(3);
  map.unitCount = 25'000;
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
