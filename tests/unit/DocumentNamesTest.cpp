// The names of codes, one table: the map document's schema takes every
// name of the program's table in any letter case and no other, and the
// manual page lists each with its code.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "format/FieldNames.hpp"
#include "support/SourceFile.hpp"

namespace keldorscan {
namespace {

// A file that cannot be read is recorded as a failure but still returns an empty string; the
// ASSERTs in the test then stop it before it searches further.
std::string readSource(const std::string& name) {
  return testing::readSourceFile(KELDORSCAN_SOURCE_DIR, name);
}

struct FieldPlaces {
  NamedField field;
  const char* schemaName;  // its $defs entry
  const char* manualTerm;  // the term of its paragraph in the manual page
};

// Each manual term ends with its newline, so the position just past the term is the start of the
// line that lists the names.
constexpr FieldPlaces kPlaces[] = {
    {NamedField::kTileset, "tilesetName", ".B tileset\n"},
    {NamedField::kRace, "raceName", ".B race\n"},
    {NamedField::kController, "controllerName", ".B controller\n"},
    {NamedField::kAi, "aiName", ".B ai\n"},
    {NamedField::kUnitType, "unitTypeName", ".B type\n"},
};

// Spells a name as the manual page's roff source does: "sea-attack" becomes "sea\-attack", and the
// apostrophe of "Cho'gall" becomes "\(aq".
std::string manualSpelling(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    if (c == '-') {
      shown += "\\-";
    } else if (c == '\'') {
      shown += "\\(aq";
    } else {
      shown += c;
    }
  }
  return shown;
}

TEST(DocumentNames, TheSchemaTakesEveryNameInAnyCaseAndTheManualPageListsItsCode) {
  const std::string schemaText = readSource("docs/keldormap-map.schema.json");
  rapidjson::Document schema;
  schema.Parse(schemaText.c_str(), schemaText.size());
  ASSERT_FALSE(schema.HasParseError());
  const std::string manual = readSource("docs/keldormap.1");
  const std::size_t names = manual.find("The names and their codes:");
  ASSERT_NE(names, std::string::npos);

  for (const FieldPlaces& place : kPlaces) {
    const std::regex pattern(schema["$defs"][place.schemaName]["pattern"].GetString(),
                             std::regex::ECMAScript);
    // The search starts at the heading found above, so an earlier use of the same term in the page
    // is not taken for the list.
    const std::size_t term = manual.find(place.manualTerm, names);
    ASSERT_NE(term, std::string::npos) << place.schemaName;
    const std::size_t lineStart = term + std::string_view(place.manualTerm).size();
    // A field's whole list must stand on one source line, since the text is cut at the next
    // newline.
    const std::string listed = manual.substr(lineStart, manual.find('\n', lineStart) - lineStart);
    std::size_t count = 0;
    for (const NamedCode& entry : namedCodes(place.field)) {
      std::string upper(entry.name);
      std::string lower(entry.name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const std::string& spelling : {std::string(entry.name), upper, lower}) {
        EXPECT_TRUE(std::regex_match(spelling, pattern)) << spelling;
      }
      // An added "s" must spoil the match, or the pattern would take more than the table's names.
      EXPECT_FALSE(std::regex_match(std::string(entry.name) + "s", pattern)) << entry.name;
      // An entry reads like "Gold Mine (92)".
      const std::string shown =
          manualSpelling(entry.name) + " (" + std::to_string(entry.code) + ")";
      EXPECT_NE(listed.find(shown), std::string::npos) << shown;
      ++count;
    }
    // Nothing listed that the table does not name.
    std::size_t shownCount = 0;
    // Each listed code opens with " (", so counting those counts the entries; a name holding " ("
    // itself would upset the tally.
    for (std::size_t at = listed.find(" ("); at != std::string::npos;
         at = listed.find(" (", at + 1))
      ++shownCount;
    EXPECT_EQ(shownCount, count) << place.schemaName;
    EXPECT_FALSE(std::regex_match(std::string("12"), pattern));
  }
}

}  // namespace
}  // namespace keldorscan
