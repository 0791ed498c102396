// Printing the report: the built program sends it through the real spooler
// client to the private CUPS server that tests/printer/private_cups.sh runs,
// whose raw queues append every job to a capture file. A printed report must
// be byte for byte the report file of the same map.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::MapBuilder;

constexpr const char* kDefaultQueue = "keldorscan-first";
constexpr const char* kSecondQueue = "keldorscan-second";
// The error output's note when the report cannot be kept in a temporary file.
constexpr const char* kNoTemporaryFile =
    "keldorscan: no temporary file for the print job (TMPDIR): the report goes to lp as it is "
    "written, and a run stopped early may print part of it\n";

// The private server's directory; the tests cannot run without it.
std::string serverDir() {
  const char* dir = std::getenv("PRIVATE_CUPS_DIR");
  if (dir == nullptr || std::getenv("CUPS_SERVER") == nullptr) {
    ADD_FAILURE() << "no private CUPS server: run this program through "
                     "tests/printer/private_cups.sh (ctest does)";
    return "";
  }
  return dir;
}

// A map whose report takes many of the blocks in which the report is
// handed over.
MapBuilder mapWithLargeReport() {
  std::vector<fixtures::UnitRecord> units;
  for (std::uint16_t i = 0; i < 20000; ++i) {
    units.push_back({.x = static_cast<std::uint16_t>(i % 128),
                     .y = static_cast<std::uint16_t>(i / 128),
                     .type = static_cast<std::uint8_t>(i % 7),
                     .owner = static_cast<std::uint8_t>(i % 8)});
  }
  return MapBuilder().dimensions(128, 160).units(units);
}

// Bytes 0 to 255 across two description lines, so that every byte value,
// the NUL-marked ones included, passes through the report.
MapBuilder mapWithEveryByte() {
  Bytes first, second;
  for (int value = 0; value < 132; ++value) first.push_back(static_cast<std::uint8_t>(value));
  for (int value = 132; value < 256; ++value) second.push_back(static_cast<std::uint8_t>(value));
  return MapBuilder()
      .section("DESC", first)
      .section("DESC", second)
      .dimensions(32, 32)
      .tiles(std::vector<std::uint16_t>(32 * 32, 0x0010))
      .units({{.x = 3, .y = 4, .type = 0x5c, .owner = 15, .value = 50}});
}

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = serverDir();
    ASSERT_FALSE(server_.empty());
    for (const char* queue : {"first", "second"}) fs::remove(captureFile(queue));
    useMap(mapWithEveryByte());
    // Every byte value reaches the report, those below 32 behind a NUL mark.
    EXPECT_NE(report_.find(std::string("\0\0\0\x01\0\x02", 6)), std::string::npos);
    EXPECT_NE(report_.find(std::string("\0\x1f !\"#", 6)), std::string::npos);
    EXPECT_NE(report_.find("\x84\x85\x86"), std::string::npos);
  }

  // Makes `map` the map of the test, with the console output and report
  // that a run to a report file gives.
  void useMap(const MapBuilder& map) {
    dir_.write("map.pud", map);
    fileRun_ = runIn(dir_.path(), Invocation{.arguments = {"map.pud", "report.txt"}});
    ASSERT_EQ(fileRun_.status, 0) << fileRun_.err;
    ASSERT_TRUE(fileRun_.out.ends_with(kCompletion));
    report_ = dir_.read("REPORT.TXT");
    fs::remove(dir_ / "REPORT.TXT");
  }

  std::string captureFile(const std::string& queue) const { return server_ + "/capture/" + queue; }
  // What the queue has printed so far, once every job has finished.
  std::string printed(const std::string& queue) {
    waitForJobs();
    std::ifstream in(captureFile(queue), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void waitForJobs() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const Outcome jobs = runIn(
          dir_.path(), Invocation{.arguments = {"-W", "not-completed", "-o"}, .program = "lpstat"});
      ASSERT_EQ(jobs.status, 0) << jobs.err;
      if (jobs.out.empty()) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "jobs still open:\n" << jobs.out;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The run of the same map to a report file: its console output with the
  // output name in place of the file's, without or with the completion.
  std::string consoleBeforeCompletion(const std::string& outputName) const {
    std::string console = fileRun_.out;
    const std::string named = "OUTPUT FILE: " + field("report.txt");
    console.replace(console.find(named), named.size(), "OUTPUT FILE: " + field(outputName));
    return console.substr(0, console.size() - kCompletion.size());
  }
  std::string console(const std::string& outputName) const {
    return consoleBeforeCompletion(outputName) + std::string(kCompletion);
  }

  // What the console shows before the report is opened.
  static std::string consoleBeforeReport(const std::string& outputName) {
    return bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
           "OUTPUT FILE: " + field(outputName) + "\n \n";
  }

  static constexpr std::string_view kCompletion = "COMPLETED. PRESS ENTER TO EXIT\n";
  std::string server_;
  ScratchDir dir_;
  Outcome fileRun_;
  std::string report_;
};

struct DeviceCase {
  const char* name;
  const char* outputName;
  std::vector<std::pair<std::string, std::string>> settings;
  const char* capture;  // the queue's capture file
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
  *out << c.name;
}

class PrintingTo : public Printing, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(PrintingTo, ThePrintedReportIsTheReportFile) {
  const DeviceCase& device = GetParam();
  std::vector<std::pair<std::string, std::string>> environment = device.settings;
  environment.emplace_back("LC_ALL", "C");
  const Outcome outcome = runIn(
      dir_.path(),
      Invocation{.arguments = {"map.pud", device.outputName},
                 .environment = environment,
                 .unsetEnvironment = {"KELDORSCAN_PRN", "KELDORSCAN_LPT1", "KELDORSCAN_LPT2"}});
  EXPECT_EQ(outcome.out, console(device.outputName));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(printed(device.capture), report_);
  EXPECT_EQ(printed(std::string(device.capture) == "first" ? "second" : "first"), "");
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"map.pud"});
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PrintingTo,
    ::testing::Values(
        DeviceCase{"PrnToTheDefaultQueue", "PRN", {}, "first"},
        DeviceCase{
            "LowerCaseLpt1ToItsQueue", "lpt1", {{"KELDORSCAN_LPT1", kSecondQueue}}, "second"},
        DeviceCase{"Lpt2ToItsQueue", "Lpt2", {{"KELDORSCAN_LPT2", kSecondQueue}}, "second"},
        DeviceCase{"PrnToItsQueue",
                   "prn",
                   {{"KELDORSCAN_PRN", kSecondQueue}, {"KELDORSCAN_LPT1", kDefaultQueue}},
                   "second"},
        DeviceCase{"EmptySettingMeansTheDefault", "LPT1", {{"KELDORSCAN_LPT1", ""}}, "first"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Printing, AnUnknownQueueIsTheFatalStop) {
  // One queue name with blanks and shell characters: the spooler client is
  // given it whole and finds no such queue; no shell runs it.
  const std::string queue = "no such queue;touch SHELL";
  const Outcome outcome =
      runIn(dir_.path(), Invocation{.arguments = {"map.pud", "prn"},
                                    .environment = {{"KELDORSCAN_PRN", queue}, {"LC_ALL", "C"}}});
  EXPECT_EQ(outcome.out, consoleBeforeCompletion("prn"));
  // The client, started with the whole report at the close, refuses the job.
  EXPECT_EQ(outcome.err,
            "lp: Error - The printer or class does not exist.\n\nRun time error number: 003 \n");
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(printed("first"), "");
  EXPECT_EQ(printed("second"), "");
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"map.pud"});
}

TEST_F(Printing, ALargeReportIsPrintedWhole) {
  useMap(mapWithLargeReport());
  ASSERT_GT(report_.size(), std::size_t{8} << 16);
  const Outcome outcome = runIn(dir_.path(), Invocation{.arguments = {"map.pud", "PRN"}});
  EXPECT_EQ(outcome.out, console("PRN"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  const std::string bytes = printed("first");
  EXPECT_TRUE(bytes == report_) << bytes.size() << " bytes printed, " << report_.size()
                                << " in the report file";
}

TEST_F(Printing, AnUnknownQueueStopsALargeReport) {
  // Kept whole in a temporary file, the report reaches the client only at
  // the close, which fails. Without a temporary file it goes to the client
  // as it is written: the first block is larger than a pipe holds, and the
  // client refuses the job without reading it, so the write finds it gone.
  useMap(mapWithLargeReport());
  const std::string refusal = "lp: Error - The printer or class does not exist.\n";
  struct Case {
    const char* name;
    std::string temporaryDirectory;
    std::string err;
  };
  for (const Case& c :
       {Case{"kept whole", dir_.path(), refusal + "\nRun time error number: 003 \n"},
        Case{"written through", dir_ / "missing",
             std::string(kNoTemporaryFile) + refusal + "\nRun time error number: 002 \n"}}) {
    SCOPED_TRACE(c.name);
    const Outcome outcome =
        runIn(dir_.path(), Invocation{.arguments = {"map.pud", "LPT1"},
                                      .environment = {{"KELDORSCAN_LPT1", "missing"},
                                                      {"LC_ALL", "C"},
                                                      {"TMPDIR", c.temporaryDirectory}}});
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 32);
    EXPECT_EQ(outcome.out, consoleBeforeCompletion("LPT1"));
    EXPECT_EQ(printed("first"), "");
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"map.pud"});
  }
}

TEST_F(Printing, AReportCutShortByAFatalStopIsNotPrinted) {
  // The terrain pictures fill more than one block, so part of the report is
  // written when a file-size limit stops the run at a later write: the
  // client is never started, and no job is made. (Without a temporary file,
  // where the client reads the report as it is written, the stand-in client
  // of the end-to-end tests shows that it is ended before it can submit.)
  MapBuilder map = MapBuilder().dimensions(128, 128);
  for (int i = 0; i < 5; ++i) map.tiles(std::vector<std::uint16_t>(128 * 128, 0x0010));
  dir_.write("map.pud", map);
  const Outcome outcome = runIn(dir_.path(), Invocation{.arguments = {"map.pud", "PRN"},
                                                        .wrapper = {"prlimit", "--fsize=70000"}});
  EXPECT_EQ(outcome.err, "\nRun time error number: 002 \n");
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(printed("first"), "");
  const Outcome jobs = runIn(
      dir_.path(), Invocation{.arguments = {"-W", "not-completed", "-o"}, .program = "lpstat"});
  EXPECT_EQ(jobs.out, "");
}

TEST_F(Printing, AKilledRunPrintsNothingOrTheWholeReport) {
  // Only the program is killed, as kill or a timeout does, at moments spread
  // over a run; the spooler client is left to finish what it was given.
  useMap(mapWithLargeReport());
  const Invocation print{.arguments = {"map.pud", "PRN"}};
  StartedRun whole(dir_.path(), print);
  ASSERT_EQ(whole.finish().status, 0);
  const auto runTime = std::chrono::steady_clock::now() - whole.started();
  ASSERT_EQ(printed("first"), report_);
  struct Kill {
    int signal;
    double fractionOfARun;
  };
  for (const Kill kill : {Kill{SIGKILL, 0.1}, Kill{SIGTERM, 0.25}, Kill{SIGINT, 0.4},
                          Kill{SIGKILL, 0.55}, Kill{SIGTERM, 0.7}, Kill{SIGINT, 0.85}}) {
    SCOPED_TRACE(std::string(strsignal(kill.signal)) + " after " +
                 std::to_string(kill.fractionOfARun) + " of a run");
    fs::remove(captureFile("first"));
    StartedRun run(dir_.path(), print);
    std::this_thread::sleep_until(run.started() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      runTime * kill.fractionOfARun));
    run.signal(kill.signal);
    run.finish();
    const std::string bytes = printed("first");
    EXPECT_TRUE(bytes.empty() || bytes == report_)
        << bytes.size() << " bytes printed of " << report_.size();
  }
}

TEST_F(Printing, NoSpoolerClientOnThePathIsTheFatalStop) {
  const Outcome outcome = runIn(dir_.path(), Invocation{.arguments = {"map.pud", "LPT2"},
                                                        .environment = {{"PATH", dir_.path()}}});
  EXPECT_EQ(outcome.out, consoleBeforeReport("LPT2"));
  EXPECT_EQ(outcome.err, "\nRun time error number: 001 \n");
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(printed("first"), "");
}

}  // namespace
}  // namespace keldorscan::e2e
