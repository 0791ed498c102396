// The problem codes, one list: the program's table, the schema's enum and
// the manual page's table name the same codes in the same order.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "format/ProblemCodes.hpp"
#include "support/SourceFile.hpp"

namespace keldorscan {
namespace {

std::string readSource(const std::string& name) {
  return testing::readSourceFile(KELDORSCAN_SOURCE_DIR, name);
}

TEST(ProblemCodes, TheSchemaAndTheManualPageListEveryCodeInOrder) {
  const std::string schemaText = readSource("docs/keldormap-info.schema.json");
  rapidjson::Document schema;
  schema.Parse(schemaText.c_str(), schemaText.size());
  // Stops here on a parse error, since the lookups below need a parsed document.
  ASSERT_FALSE(schema.HasParseError());
  std::vector<std::string> listed;
  for (const auto& code : schema["$defs"]["problemCode"]["enum"].GetArray()) {
    listed.emplace_back(code.GetString());
  }
  const std::vector<std::string> program(kProblemCodeNames.begin(), kProblemCodeNames.end());
  // Vector equality compares length and order too, so a code added, dropped or moved on one side
  // alone fails.
  EXPECT_EQ(listed, program);
  // A set drops duplicates, so equal sizes mean no code occurs twice. The manual search below
  // would not notice a repeat, as it resumes at the last match itself.
  EXPECT_EQ(std::set<std::string>(program.begin(), program.end()).size(), program.size());

  const std::string manual = readSource("docs/keldormap.1");
  // Start at the table's lead-in, so that a code named earlier in the page does not count.
  std::size_t at = manual.find("the message says it in words for a person");
  ASSERT_NE(at, std::string::npos);
  for (const std::string& code : program) {
    // The closing newline keeps a code from matching a longer one that begins with it.
    std::string shown = ".B " + code + "\n";
    // The page writes each dash as \-, so "a-b" is sought as "a\-b". Stepping two past the match
    // skips the dash just inserted, which would otherwise be found forever.
    for (std::size_t dash = shown.find('-'); dash != std::string::npos;
         dash = shown.find('-', dash + 2)) {
      shown.replace(dash, 1, "\\-");
    }
    const std::size_t next = manual.find(shown, at);
    EXPECT_NE(next, std::string::npos) << code << " (in its place in the manual page's table)";
    // After a miss, the next code is still sought from the last one found.
    if (next != std::string::npos) at = next;
  }
}

// Every code is kebab-case: lower-case words joined by '-'.
TEST(ProblemCodes, AreKebabCase) {
  for (const std::string_view code : kProblemCodeNames) {
    EXPECT_FALSE(code.empty());
    EXPECT_NE(code.front(), '-');
    EXPECT_NE(code.back(), '-');
    EXPECT_EQ(code.find("--"), std::string_view::npos) << code;
    for (const char c : code) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << code;
  }
}

}  // namespace
}  // namespace keldorscan
