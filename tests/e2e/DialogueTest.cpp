// The console dialogue that settles the two names, end to end.
#include <gtest/gtest.h>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;
using fixtures::text;

// A map file that holds no known section: it is passed over to its end,
// where the one failed read is reported.
MapBuilder plainMap() {
  return MapBuilder().raw(text("plain bytes"));
}

// Shown once an input name is settled and the output name still has to be typed; a refused
// overwrite brings it up again.
const std::string kPrompts = "ENTER OUTFILE (PRN=PRINTER)\n";
const std::string kCompleted = "COMPLETED. PRESS ENTER TO EXIT\n";

// field() cuts or pads the name to 64 characters, and the two blanks after the colon make this
// label as wide as "OUTPUT FILE: ", 13 characters, so both names start in the same column.
std::string inputShown(const std::string& name) {
  return "INPUT FILE:  " + field(name) + "\n";
}
std::string outputShown(const std::string& name) {
  return "OUTPUT FILE: " + field(name) + "\n";
}

// The console after the names are settled, for a map without known sections.
std::string runShown(const std::string& inputName) {
  // Pass the name as it was given, trailing words included, because the error message repeats the
  // whole field and not just the part that was opened.
  return " \n" + readFailure(inputName) + kCompleted;
}

class Dialogue : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts with a directory that
  // holds only map.pud. The tests that compare dir.entries() rely on this.
  void SetUp() override { dir.write("map.pud", plainMap()); }
  // With an empty input, runIn closes the program's standard input at once, so its first read
  // meets end of file. Otherwise the text is fed through a pipe that closes after the last byte.
  Outcome run(std::vector<std::string> arguments, std::string input = "") {
    return runIn(dir.path(),
                 Invocation{.arguments = std::move(arguments), .input = std::move(input)});
  }
  ScratchDir dir;
};

TEST_F(Dialogue, BothNamesFromTheCommandLine) {
  // Both names come from the arguments, so the one line of input only answers the closing "PRESS
  // ENTER" prompt.
  const Outcome outcome = run({"map.pud", "out.txt"}, "\n");
  EXPECT_EQ(outcome.out,
            bannerText() + inputShown("map.pud") + outputShown("out.txt") + runShown("map.pud"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), summaryLines());
  // entries() sorts by byte value, which puts upper case before lower case: 'O' (0x4F) comes
  // before 'm' (0x6D).
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"OUT.TXT", "map.pud"}));
}

// Standard output is a terminal here (`script` runs the program on a pseudo
// terminal): the screen is cleared before the banner, cursor home and erase
// the screen, leaving the scrollback alone; a terminal of no known type or a
// dumb one gets nothing. Every other test reads the output through a pipe,
// where nothing comes before the banner.
TEST_F(Dialogue, ClearsTheScreenOnlyOnATerminalThatHasOne) {
  struct Case {
    const char* terminal;  // nullptr: TERM unset
    std::string beforeBanner;
  };
  const Case cases[] = {
      {"xterm-256color", "\x1b[H\x1b[2J"},
      {"linux", "\x1b[H\x1b[2J"},
      {"dumb", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal == nullptr ? "TERM unset" : std::string("TERM=") + c.terminal);
    // `script` takes the program and its arguments as one command string (-c), prints no messages
    // of its own (-q), returns the command's exit status (-e), and sends its transcript to
    // /dev/null. Without -e the status check below would tell nothing about the program.
    Invocation invocation{
        .arguments = {"-qec", keldorscanBinary() + " map.pud out.txt", "/dev/null"},
        .program = "script"};
    // Unset and empty are separate cases: nullptr removes TERM from the environment, while ""
    // passes on a TERM with no value.
    if (c.terminal == nullptr) {
      invocation.unsetEnvironment = {"TERM"};
    } else {
      invocation.environment = {{"TERM", c.terminal}};
    }
    // Each case needs its own directory. In a shared one, the second case would find OUT.TXT from
    // the first and be asked about overwriting it.
    ScratchDir caseDir;
    caseDir.write("map.pud", plainMap());
    // Only the start of the output is compared. The row of 48 stars plus CR LF makes 50
    // characters; on xterm the 7 bytes of the clearing sequence come first, so 57 are taken.
    const Outcome outcome = runIn(caseDir.path(), invocation);
    // The pseudo terminal turns each line end into CR LF.
    EXPECT_EQ(outcome.out.substr(0, c.beforeBanner.size() + 50),
              c.beforeBanner + std::string(48, '*') + "\r\n")
        << outcome.out.substr(0, 80);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(caseDir.read("OUT.TXT"), summaryLines());
  }
}

TEST_F(Dialogue, RunsWithoutStandardInput) {
  // No input at all, not even for the closing prompt. End of file there still gives status 0,
  // unlike end of file while a name is missing, which EndOfInput covers.
  const Outcome outcome = run({"map.pud", "out.txt"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(dir.read("OUT.TXT"), summaryLines());
}

TEST_F(Dialogue, AsksForBothNamesWithoutArguments) {
  // The three lines are the input name, the output name and the final Enter. Typed names are not
  // echoed back as "INPUT FILE:" and "OUTPUT FILE:" lines; only names from the command line are.
  const Outcome outcome = run({}, "map.pud\nout.txt\n\n");
  EXPECT_EQ(outcome.out, bannerText() + "ENTER PUD FILE\n" + kPrompts + runShown("map.pud"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(dir.exists("OUT.TXT"));
}

TEST_F(Dialogue, AsksOnlyForTheOutputNameWithOneArgument) {
  const Outcome outcome = run({"map.pud"}, "out.txt\n\n");
  EXPECT_EQ(outcome.out, bannerText() + inputShown("map.pud") + kPrompts + runShown("map.pud"));
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Dialogue, IgnoresArgumentsAfterTheSecond) {
  const Outcome outcome = run({"map.pud", "out.txt", "third", "fourth"}, "\n");
  EXPECT_EQ(outcome.out,
            bannerText() + inputShown("map.pud") + outputShown("out.txt") + runShown("map.pud"));
  // Output names are upper-cased, so a third argument wrongly taken as one would show up as THIRD.
  EXPECT_FALSE(dir.exists("THIRD"));
}

TEST_F(Dialogue, AsksAgainUntilTheInputFileExists) {
  // Writing a file below folder.pud creates folder.pud as a directory.
  dir.write("folder.pud/inner", std::string());  // a directory is not a map file
  const Outcome outcome =
      run({"missing.pud", "out.txt"}, "folder.pud\n map.pud\nmap.pud trailing words\n\n");
  // Expected three times: for missing.pud, for the directory, and for " map.pud", whose leading
  // blank makes it fail. The fourth name is accepted because only the part before its first blank
  // is opened, though the error message shows the whole line.
  const std::string again = "PUD FILE DOES NOT EXIST\nENTER PUD FILE\n";
  EXPECT_EQ(outcome.out, bannerText() + inputShown("missing.pud") + again + again + again +
                             outputShown("out.txt") + " \n" +
                             readFailure("map.pud trailing words") + kCompleted);
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Dialogue, KeepsTheFirst64CharactersOfATypedLine) {
  // 60 letters and ".pud" make exactly 64 characters, so the file is found only if everything from
  // "IGNORED-REST" on is dropped. The CR after out.txt must not end up in the output name either.
  const std::string longName = std::string(60, 'm') + ".pud";
  dir.write(longName, plainMap());
  const Outcome outcome = run({}, longName + "IGNORED-REST\r\nout.txt\r\n\n");
  EXPECT_EQ(outcome.out, bannerText() + "ENTER PUD FILE\n" + kPrompts + runShown(longName));
  EXPECT_TRUE(dir.exists("OUT.TXT"));
}

TEST_F(Dialogue, CountsNamesThatStartWithADot) {
  dir.write(".hidden.pud", plainMap());
  const Outcome outcome = run({".hidden.pud", ".out"}, "\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(dir.exists(".OUT"));
}

TEST_F(Dialogue, UpperCasesOnlyTheLastComponentOfTheOutputName) {
  // Creates the reports folder, which must keep its lower-case name while week.txt becomes
  // WEEK.TXT.
  dir.write("reports/keep", std::string());
  const Outcome outcome = run({"map.pud", "reports/week.txt"}, "\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("reports/WEEK.TXT"), summaryLines());
}

// `replaced` tells whether the answer counts as a yes; the test derives both the input it types
// and the output it expects from it.
struct OverwriteCase {
  const char* name;
  const char* answer;
  bool replaced;
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter in
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const OverwriteCase& c, std::ostream* out) {
  *out << c.name;
}

class Overwrite : public Dialogue, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, AsksBeforeAnExistingReportIsReplaced) {
  // The old report is far longer than the new one, which takes 80 bytes with counts of up to 12
  // digits. A program that overwrote without truncating would leave a tail of 'x' and fail the
  // comparison.
  dir.write("OUT.TXT", "old report, longer than the new one\r\n" + std::string(4000, 'x'));
  // Dated back so that even a rewrite with the same bytes would show as a changed modification
  // time.
  dir.backdate("OUT.TXT");
  const FileState old = dir.state("OUT.TXT");
  const OverwriteCase& c = GetParam();
  // A yes needs only the final Enter after it, as in "Y\n\n". A refusal leads back to the output
  // prompt, so another name goes in between: "n\nother.txt\n\n".
  const std::string input = std::string(c.answer) + "\n" + (c.replaced ? "" : "other.txt\n") + "\n";
  const Outcome outcome = run({"map.pud", "out.txt"}, input);
  const std::string question = "OUTPUT FILE EXISTS, OVERWRITE? (Y OR N)\n";
  EXPECT_EQ(outcome.out, bannerText() + inputShown("map.pud") + outputShown("out.txt") + question +
                             (c.replaced ? "" : kPrompts) + runShown("map.pud"));
  EXPECT_EQ(outcome.status, 0);
  if (c.replaced) {
    EXPECT_EQ(dir.read("OUT.TXT"), summaryLines());
  } else {
    // Refused: neither its bytes nor its modification time change.
    EXPECT_EQ(dir.state("OUT.TXT"), old);
    EXPECT_EQ(dir.read("OTHER.TXT"), summaryLines());
  }
}

// The first character alone decides: "yes" counts as Y, while an empty line and " Y" count as a
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Answers, Overwrite,
    ::testing::Values(OverwriteCase{"UpperY", "Y", true}, OverwriteCase{"LowerY", "y", true},
                      OverwriteCase{"Yes", "yes", true}, OverwriteCase{"No", "n", false},
                      OverwriteCase{"Empty", "", false}, OverwriteCase{"BlankFirst", " Y", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogue, AsksAgainForAnExistingNameAfterARefusal) {
  dir.write("OUT.TXT", "old");
  dir.write("NEXT.TXT", "older");
  // The second name exists too, so the question must come again for it; the "y" then applies to
  // NEXT.TXT alone, and OUT.TXT keeps its old bytes.
  const Outcome outcome = run({"map.pud", "out.txt"}, "n\nnext.txt\ny\n\n");
  const std::string question = "OUTPUT FILE EXISTS, OVERWRITE? (Y OR N)\n";
  EXPECT_EQ(outcome.out, bannerText() + inputShown("map.pud") + outputShown("out.txt") + question +
                             kPrompts + question + runShown("map.pud"));
  EXPECT_EQ(dir.read("OUT.TXT"), "old");
  EXPECT_EQ(dir.read("NEXT.TXT"), summaryLines());
}

struct EndOfInputCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* input;
};

void PrintTo(const EndOfInputCase& c, std::ostream* out) {
  *out << c.name;
}

class EndOfInput : public Dialogue, public ::testing::WithParamInterface<EndOfInputCase> {};

TEST_P(EndOfInput, LeavesEverythingAsItWas) {
  // The existing report is needed for the cases that must get as far as the overwrite question,
  // and it shows that an abandoned dialogue touches nothing.
  dir.write("OUT.TXT", "old");
  dir.backdate("OUT.TXT");
  const FileState old = dir.state("OUT.TXT");
  const Outcome outcome = run(GetParam().arguments, GetParam().input);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.err, "keldorscan: standard input ended before the file names were settled\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"OUT.TXT", "map.pud"}));
  EXPECT_EQ(dir.state("OUT.TXT"), old);
}

// Each case runs out of input at a different prompt. In OutputNameRetry, for example, "n" refuses
// the overwrite and the input ends where the next output name is due.
INSTANTIATE_TEST_SUITE_P(
    Places, EndOfInput,
    ::testing::Values(EndOfInputCase{"InputName", {}, ""},
                      EndOfInputCase{"InputNameRetry", {"missing.pud"}, "also-missing\n"},
                      EndOfInputCase{"OutputName", {"map.pud"}, ""},
                      EndOfInputCase{"OverwriteAnswer", {"map.pud", "out.txt"}, ""},
                      EndOfInputCase{"OutputNameRetry", {"map.pud", "out.txt"}, "n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogue, ShowsTheWholeFieldOfAnArgumentWithABlank) {
  // The name proper ends at the first blank, so these arguments open map.pud and write OUT.TXT,
  // while the console shows them in full.
  const Outcome outcome = run({"map.pud and more", "out.txt  x"}, "\n");
  EXPECT_EQ(outcome.out, bannerText() + inputShown("map.pud and more") + outputShown("out.txt  x") +
                             runShown("map.pud and more"));
  EXPECT_TRUE(dir.exists("OUT.TXT"));
}

}  // namespace
}  // namespace keldorscan::e2e
