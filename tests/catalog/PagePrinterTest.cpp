// The map page's backend of the description: the same description through
// the JSON backend and through the page's gives every fact on both, each
// with its label; a fact the page has no label for shows by its key.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/catalog/site/PagePrinter.hpp"
#include "keldormap/model/JsonPrinter.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "keldormap/model/MapFindings.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan::keldormap {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;
using testing::MemoryMapFile;

// A 24 x 40 map (rows and columns told apart), three players in play and
// one whose controller has no name, a footman, a gold mine and a unit of a
// type without a name, and a last section cut short (which still holds the
// lumber of every player).
Bytes damagedMap() {
  return MapBuilder()
      .section("TYPE", join({text("KELDOR MAP"), repeat(0, 1)}))
      .section("VER ", le16(19))
      .section("DESC", join({text("Ridge <north>"), repeat(0, 1)}))
      .section("OWNR", join({Bytes{5, 4, 3, 6}, repeat(3, 12)}))
      .section("SIDE", Bytes{0, 1, 0, 1, 0, 0, 0, 0})
      .section("SGLD", join({le16(4538), le16(12000), repeat(0, 12)}))
      .section("ERA ", le16(1))
      .dimensions(24, 40)
      .tiles(std::vector<std::uint16_t>(24 * 40, 96))
      .units({{5, 6, 0, 0, 0, 0}, {9, 3, 92, 15, 40, 0}, {2, 1, 250, 2, 7, 3}})
      .sectionWithLength("SLBR", 40, repeat(0, 28))
      .bytes();
}

// The lists of the description as one pass kept them.
struct KeptLists {
  const MapFindings& findings;
  template <typename Function>
  void units(Function function) const {
    for (const UnitRecordFields& unit : findings.units()) function(unit);
  }
  template <typename Function>
  void sections(Function function) const {
    for (const SectionSpan& section : findings.sections()) function(section);
  }
  template <typename Function>
  void problems(Function function) const {
    for (const MapProblem& problem : findings.problems()) function(problem);
  }
};

struct Described {
  std::string json;
  PagePrinter page;
};

void describe(const Bytes& bytes, Described& described) {
  MemoryMapFile file(bytes);
  MapDecoder decoder(file, bytes.size());
  MapFindings findings;
  const MapFacts facts = decoder.decode(findings, MapFindings::kParts);
  KeptLists lists{findings};
  StringSink sink;
  BlockStream stream(sink);
  LineWriter writer(stream.buffer);
  JsonPrinter<LineWriter> json(writer, stream);
  writer.StartObject();
  describeMap(json, facts, lists);
  writer.EndObject();
  stream.handOn();
  described.json = sink.bytes();
  describeMap(described.page, facts, lists);
}

// The page's label of each fact, written out here: a part of the page, the
// JSON's key, and the words that show it there.
struct Label {
  PagePart part;
  const char* key;
  const char* label;
};
constexpr Label kLabels[] = {
    {PagePart::kHeader, "bytes", "File size"},
    {PagePart::kHeader, "modified", "Modified"},
    {PagePart::kHeader, "sha256", "SHA-256"},
    {PagePart::kHeader, "complete", "Read whole"},
    {PagePart::kHeader, "type", "File type"},
    {PagePart::kHeader, "version", "Version"},
    {PagePart::kHeader, "description", "Description"},
    {PagePart::kHeader, "tileset", "Tileset"},
    {PagePart::kHeader, "size", "Size"},
    {PagePart::kHeader, "playersInPlay", "Players in play"},
    {PagePart::kHeader, "unitCount", "Units"},
    {PagePart::kHeader, "sectionCount", "Sections"},
    {PagePart::kPlayers, "player", "Player"},
    {PagePart::kPlayers, "race", "Race"},
    {PagePart::kPlayers, "controller", "Controller"},
    {PagePart::kPlayers, "ai", "AI"},
    {PagePart::kPlayers, "gold", "Gold"},
    {PagePart::kPlayers, "lumber", "Lumber"},
    {PagePart::kPlayers, "oil", "Oil"},
    {PagePart::kUnits, "x", "X"},
    {PagePart::kUnits, "y", "Y"},
    {PagePart::kUnits, "type", "Type"},
    {PagePart::kUnits, "player", "Player"},
    {PagePart::kUnits, "value", "Value"},
    {PagePart::kUnits, "extra", "Extra"},
    {PagePart::kUnits, "amount", "Amount"},
    {PagePart::kTotals, "trees", "Trees"},
    {PagePart::kTotals, "gold", "Gold"},
    {PagePart::kTotals, "oil", "Oil"},
    {PagePart::kSections, "tag", "Tag"},
    {PagePart::kSections, "offset", "Offset"},
    {PagePart::kSections, "length", "Length"},
    {PagePart::kSections, "known", "Known"},
    // A problem is a sentence; its code follows it.
    {PagePart::kProblems, "offset", "At byte "},
    {PagePart::kProblems, "section", ", in section “"},
    {PagePart::kProblems, "message", ": <span class=\"text\">"},
    {PagePart::kProblems, "code", "(code "},
};

// Where the page shows a fact: a row of a table of facts, a column of a
// table, a part of a sentence.
std::string labelledBy(PagePart part, const std::string& label) {
  switch (part) {
    case PagePart::kHeader:
    case PagePart::kTotals:
      return "<tr><th scope=\"row\">" + label + "</th>";
    case PagePart::kUnits:
      return "<button type=\"button\">" + label + "</button></th>";
    case PagePart::kPlayers:
    case PagePart::kSections:
      return ">" + label + "</th>";
    case PagePart::kProblems:
      return label;
  }
  return label;
}

// The page's label of `key` in `part`: the table's above, or the key itself.
std::string pageLabel(PagePart part, const std::string& key) {
  for (const Label& label : kLabels) {
    if (label.part == part && key == label.key) return label.label;
  }
  return key;
}

// Each member of a JSON object, in its order. (By index: clang takes
// RapidJSON 1.1's iterator comparisons for ambiguous in C++20.)
template <typename Visit>
void eachMember(const rapidjson::Value& object, const Visit& visit) {
  const auto first = object.MemberBegin();
  for (rapidjson::SizeType index = 0; index < object.MemberCount(); ++index) visit(first[index]);
}

// The keys of each part of the JSON: of the object, and of each entry of
// its lists and objects, each key once.
std::vector<std::pair<PagePart, std::string>> keysOf(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  EXPECT_FALSE(document.HasParseError()) << json;
  const std::pair<std::string_view, PagePart> groups[] = {{"players", PagePart::kPlayers},
                                                          {"units", PagePart::kUnits},
                                                          {"totals", PagePart::kTotals},
                                                          {"sections", PagePart::kSections},
                                                          {"problems", PagePart::kProblems}};
  std::set<std::pair<PagePart, std::string>> keys;
  eachMember(document, [&](const auto& member) {
    const std::string key = member.name.GetString();
    for (const auto& [name, part] : groups) {
      if (key != name) continue;
      const auto entry = [&keys, part = part](const rapidjson::Value& object) {
        eachMember(object, [&](const auto& fact) { keys.insert({part, fact.name.GetString()}); });
      };
      if (!member.value.IsArray()) {
        entry(member.value);
        return;
      }
      EXPECT_GT(member.value.Size(), 0U) << key << ": the fixture should fill every list";
      for (rapidjson::SizeType index = 0; index < member.value.Size(); ++index) {
        entry(member.value[index]);
      }
      return;
    }
    keys.insert({PagePart::kHeader, key});
  });
  return {keys.begin(), keys.end()};
}

TEST(PagePrinter, EveryFactOfTheJsonIsOnThePageUnderItsLabel) {
  Described described;
  describe(damagedMap(), described);
  const std::vector<std::pair<PagePart, std::string>> keys = keysOf(described.json);
  // Every key of the description, a few of each part at least.
  ASSERT_GE(keys.size(), std::size(kLabels));
  for (const auto& [part, key] : keys) {
    const PagePartHtml& html = described.page.part(part);
    const std::string shown = labelledBy(part, pageLabel(part, key));
    EXPECT_NE((html.head + html.body).find(shown), std::string::npos)
        << key << " as " << shown << " in:\n"
        << html.head << html.body;
  }
}

// Each part as the page showed it before it had a backend: the rows, cells
// and words of the fixture, written out by hand.
TEST(PagePrinter, EachPartShowsItsFactsInThePagesOrderAndForm) {
  Described described;
  describe(damagedMap(), described);
  PagePrinter& page = described.page;
  const std::string header = page.part(PagePart::kHeader).body;
  const std::pair<PagePart, std::string> cases[] = {
      {PagePart::kHeader,
       "<tr><th scope=\"row\">File type</th><td class=\"text\">KELDOR MAP</td></tr>\n"
       "<tr><th scope=\"row\">Version</th><td class=\"text\">19</td></tr>\n"
       "<tr><th scope=\"row\">Description</th><td class=\"text\">Ridge &lt;north&gt;</td></tr>\n"
       "<tr><th scope=\"row\">Tileset</th><td class=\"text\">winter</td></tr>\n"
       "<tr><th scope=\"row\">Size</th><td class=\"text\">24 rows × 40 columns</td></tr>\n"
       "<tr><th scope=\"row\">Players in play</th><td class=\"text\">1, 2, 4</td></tr>\n"
       "<tr><th scope=\"row\">Units</th><td class=\"text\">3</td></tr>\n"},
      {PagePart::kHeader,
       "<tr><th scope=\"row\">SHA-256</th><td class=\"text\"><span class=\"count\">not known: "
       "the file could not be read whole</span></td></tr>\n"
       "<tr><th scope=\"row\">Read whole</th><td class=\"text\">no</td></tr>\n"},
      {PagePart::kPlayers,
       "<tr><th scope=\"row\">1<td>human<td>person"
       "<td><span class=\"count\">not in the file</span><td>4,538<td>0"
       "<td><span class=\"count\">not in the file</span></tr>\n"
       "<tr><th scope=\"row\">2<td>orc<td>computer"
       "<td><span class=\"count\">not in the file</span><td>12,000<td>"},
      {PagePart::kUnits,
       "<tr><td>1<td>Footman<td>5<td>6<td>0<td>0<td>\n"
       "<tr><td>16<td>Gold Mine<td>9<td>3<td>40<td>0<td>100,000\n"
       "<tr><td>3<td>type 250<td>2<td>1<td>7<td>3<td>\n"},
      {PagePart::kTotals,
       "<tr><th scope=\"row\">Trees</th><td class=\"number\">0</td></tr>\n"
       "<tr><th scope=\"row\">Gold</th><td class=\"number\">100,000</td></tr>\n"},
      {PagePart::kSections, "<tr><td class=\"text\">VER <td>19<td>2<td>yes</tr>\n"},
      {PagePart::kProblems,
       ", in section “SLBR”: <span class=\"text\">the section declares 40 bytes but holds 28"},
  };
  for (const auto& [part, expected] : cases) {
    const std::string& body = page.part(part).body;
    EXPECT_NE(body.find(expected), std::string::npos) << expected << "\nnot in:\n" << body;
  }
  EXPECT_EQ(page.part(PagePart::kUnits).head,
            "<th scope=\"col\" class=\"number\" data-type=\"number\"><button "
            "type=\"button\">Player</button></th><th scope=\"col\"><button "
            "type=\"button\">Type</button></th><th scope=\"col\" class=\"number\" "
            "data-type=\"number\"><button type=\"button\">X</button></th><th scope=\"col\" "
            "class=\"number\" data-type=\"number\"><button type=\"button\">Y</button></th><th "
            "scope=\"col\" class=\"number\" data-type=\"number\"><button "
            "type=\"button\">Value</button></th><th scope=\"col\" class=\"number\" "
            "data-type=\"number\"><button type=\"button\">Extra</button></th><th scope=\"col\" "
            "class=\"number\" data-type=\"number\"><button type=\"button\">Amount</button></th>");
  EXPECT_EQ(page.part(PagePart::kUnits).entries, 3U);
  EXPECT_EQ(page.firstProblem().substr(0, 8), "At byte ");
  EXPECT_EQ(page.part(PagePart::kProblems).body.substr(0, 4), "<li>");
}

// A fact added to the description, here by hand beside the description's
// own: it shows by its key, after the facts the page has labels for, in a
// table's heading and in each row from where it is first given.
TEST(PagePrinter, AFactWithoutALabelShowsByItsKey) {
  MapFacts facts;
  facts.bytes = 1234;
  PagePrinter page;
  describeHeader(page, facts);
  page.number("newCount", 12345);
  page.text("newText", std::string_view("a<b"));
  page.startList("units");
  // A number as long as a number gets, and a fact first given by the
  // second unit, before the others.
  page.startItem();
  describeUnit(page, {.x = 1, .y = 2, .type = 0, .owner = 0});
  page.number("count", 18'446'744'073'709'551'615ULL);
  page.endItem();
  page.startItem();
  page.flag("hidden", false);
  describeUnit(page, {.x = 100, .y = 99, .type = 92, .owner = 15, .value = 1});
  page.number("count", 1000);
  page.endItem();
  page.endList();
  page.startObject("totals");
  describeTotals(page, facts.totals);
  const std::optional<std::uint16_t> noStone = std::nullopt;
  page.optionalNumber("stone", noStone);
  page.endObject();
  page.startObject("unknownGroup");
  page.number("depth", 3);
  page.endObject();

  const std::string header = page.part(PagePart::kHeader).body;
  EXPECT_NE(header.find("<tr><th scope=\"row\">File size</th><td class=\"text\">1,234 bytes"
                        "</td></tr>\n"),
            std::string::npos)
      << header;
  const std::size_t added = header.find(
      "<tr><th scope=\"row\">newCount</th><td class=\"text\">12,345</td></tr>\n"
      "<tr><th scope=\"row\">newText</th><td class=\"text\">a&lt;b</td></tr>\n"
      "<tr><th scope=\"row\">depth</th><td class=\"text\">3</td></tr>\n");
  EXPECT_NE(added, std::string::npos) << header;
  EXPECT_GT(added, header.find("Read whole"));

  const PagePartHtml& unitPart = page.part(PagePart::kUnits);
  EXPECT_NE(unitPart.head.find("Amount</button></th><th scope=\"col\" class=\"number\" "
                               "data-type=\"number\"><button type=\"button\">count</button></th>"
                               "<th scope=\"col\"><button type=\"button\">hidden</button></th>"),
            std::string::npos)
      << unitPart.head;
  EXPECT_EQ(unitPart.body,
            "<tr><td>1<td>Footman<td>1<td>2<td>0<td>0<td><td>18,446,744,073,709,551,615\n"
            "<tr><td>16<td>Gold Mine<td>100<td>99<td>1<td>0<td>2,500<td>1,000<td>no\n");
  EXPECT_NE(page.part(PagePart::kTotals)
                .body.find("<tr><th scope=\"row\">stone</th><td class=\"number\"><span "
                           "class=\"count\">not in the file</span></td></tr>\n"),
            std::string::npos);
}

}  // namespace
}  // namespace keldorscan::keldormap
