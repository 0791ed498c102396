// Which queue each printer name prints on, with a stand-in spooler client on
// PATH that records its arguments and the job it is given. The real client
// and server are exercised by the printer tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;
using fixtures::text;

// Every device has a queue of its own, so that a name sent to another
// device's queue shows.
const std::vector<std::pair<std::string, std::string>> kEveryQueueSet = {
    {"KELDORSCAN_PRN", "queue-of-prn"},
    {"KELDORSCAN_LPT1", "queue-of-lpt1"},
    {"KELDORSCAN_LPT2", "queue-of-lpt2"},
};

class PrinterQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("map.pud", MapBuilder().section("DESC", text("A MAP TO PRINT")).units({}));
    // The client's arguments, one a line, and its standard input.
    dir.write("lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" + (dir / "arguments") + "\"\ncat >\"" +
                        (dir / "job") + "\"\n");
    ASSERT_EQ(::chmod((dir / "lp").c_str(), 0755), 0);
  }

  // Prints the map's report on `outputName`, given on the command line or,
  // with `typed`, at the prompt.
  Outcome print(const std::string& outputName, bool typed,
                std::vector<std::pair<std::string, std::string>> environment) {
    const char* path = std::getenv("PATH");
    environment.emplace_back("PATH", dir.path() + ":" + (path == nullptr ? "/usr/bin:/bin" : path));
    Invocation run{.environment = std::move(environment),
                   .unsetEnvironment = {"KELDORSCAN_PRN", "KELDORSCAN_LPT1", "KELDORSCAN_LPT2"}};
    if (typed) {
      run.arguments = {"map.pud"};
      run.input = outputName + "\n\n";
    } else {
      run.arguments = {"map.pud", outputName};
    }
    return runIn(dir.path(), run);
  }

  ScratchDir dir;
};

TEST_F(PrinterQueue, EachNameGoesToItsOwnQueueWhereverItIsGiven) {
  struct Case {
    const char* outputName;
    const char* arguments;  // the client's, one a line
  };
  const Case cases[] = {
      {"PRN", "-s\n-d\nqueue-of-prn\n"},   {"prn", "-s\n-d\nqueue-of-prn\n"},
      {"LPT1", "-s\n-d\nqueue-of-lpt1\n"}, {"Lpt1", "-s\n-d\nqueue-of-lpt1\n"},
      {"LPT2", "-s\n-d\nqueue-of-lpt2\n"}, {"lpt2", "-s\n-d\nqueue-of-lpt2\n"},
  };
  const std::string report =
      reportLines({"A MAP TO PRINT", "PLAYER  RACE   GOLD    LUMBER  OIL     CONTROLER  AI", ""}) +
      summaryLines();
  for (const bool typed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.outputName) + (typed ? " typed at the prompt" : " as argument"));
      const Outcome outcome = print(c.outputName, typed, kEveryQueueSet);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(dir.read("arguments"), c.arguments);
      EXPECT_EQ(dir.read("job"), report);
    }
  }
}

TEST_F(PrinterQueue, AnUnsetOrEmptySettingLeavesTheDestinationToTheClient) {
  for (const char* name : {"PRN", "LPT1", "LPT2"}) {
    SCOPED_TRACE(name);
    // The other devices' settings do not apply.
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& setting : kEveryQueueSet) {
      if (setting.first != std::string("KELDORSCAN_") + name) others.push_back(setting);
    }
    EXPECT_EQ(print(name, false, others).status, 0);
    EXPECT_EQ(dir.read("arguments"), "-s\n");
    others.emplace_back(std::string("KELDORSCAN_") + name, "");
    EXPECT_EQ(print(name, false, others).status, 0);
    EXPECT_EQ(dir.read("arguments"), "-s\n");
  }
}

}  // namespace
}  // namespace keldorscan::e2e
