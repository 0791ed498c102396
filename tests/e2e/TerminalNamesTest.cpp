// File names holding control bytes, shown on the console. On a terminal
// (here the pseudo-terminal of `script`) every byte 0x00 to 0x1F and 0x7F
// of a name is shown as '?', so that no escape sequence of a name reaches
// it; through a pipe the names are shown byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;
using fixtures::text;

// A window title sequence, a bell, the lowest and highest control bytes and
// DEL, with a non-ASCII letter that stays as it is.
const std::string kMapName = "m\x1b]0;owned\x07\x01\x1f\x7f\xc3\xa9.pud";
const std::string kShownMapName = "m?]0;owned????\xc3\xa9.pud";
// A screen clear and a colour. The name is shown as given and upper-cased
// afterwards, for the report file.
const std::string kOutputName = "r\x1b[2J\x1b[31mred.txt";
const std::string kShownOutputName = "r?[2J?[31mred.txt";
const std::string kReportName = "R\x1b[2J\x1b[31MRED.TXT";

// The console of a run on a map without known sections: its names, the one
// failed read at its end, the completion prompt.
std::string consoleShowing(const std::string& mapName, const std::string& outputName) {
  return bannerText() + "INPUT FILE:  " + field(mapName) + "\n" +
         "OUTPUT FILE: " + field(outputName) + "\n \n" + readFailure(mapName) +
         "COMPLETED. PRESS ENTER TO EXIT\n";
}

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write(kMapName, MapBuilder().raw(text("plain bytes"))); }

  void expectReportWritten() const {
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{kReportName, kMapName}));
    EXPECT_EQ(dir_.read(kReportName), summaryLines());
  }

  ScratchDir dir_;
};

TEST_F(HostileNames, AreShownWithoutControlBytesOnATerminal) {
  // The names reach the program through the environment, untouched by any
  // quoting; the terminal ends each line with CR LF.
  const Outcome outcome = runIn(
      dir_.path(),
      Invocation{
          .arguments = {"-qec", "exec \"$KELDORSCAN\" \"$MAP_NAME\" \"$OUTPUT_NAME\"", "/dev/null"},
          .environment = {{"KELDORSCAN", keldorscanBinary()},
                          {"MAP_NAME", kMapName},
                          {"OUTPUT_NAME", kOutputName},
                          {"SHELL", "/bin/sh"}},
          .program = "script"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  std::string shown = outcome.out;
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) {
    shown.erase(at, 1);
  }
  // Whatever the screen clear before it, the banner on holds no control
  // byte but the line ends.
  const std::size_t banner = shown.find(std::string(48, '*'));
  ASSERT_NE(banner, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(banner), consoleShowing(kShownMapName, kShownOutputName));
  expectReportWritten();
}

TEST_F(HostileNames, AreShownByteForByteThroughAPipe) {
  const Outcome outcome = runIn(dir_.path(), Invocation{.arguments = {kMapName, kOutputName}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, consoleShowing(kMapName, kOutputName));
  expectReportWritten();
}

}  // namespace
}  // namespace keldorscan::e2e
