// What a run leaves when it stops before its end, end to end: the report and
// the console hold exactly what they would had every line been written at
// once, and nothing of the run is left in the temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::MapBuilder;
using fixtures::text;

const std::string kSmallSortBinary = KELDORSCAN_SMALL_SORT_BINARY_PATH;
const std::string kFaultShim = KELDORSCAN_FAULT_SHIM_PATH;

// The fault shim preloaded into the program, with `setting` switched on. The
// address sanitizer's run-time would refuse a library loaded before it.
std::vector<std::pair<std::string, std::string>> withFault(const std::string& setting,
                                                           const std::string& value = "1") {
  return {
      {"LD_PRELOAD", kFaultShim}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}, {setting, value}};
}

std::string namesShown() {
  return bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
         "OUTPUT FILE: " + field("out.txt") + "\n \n";
}

std::string fatalMessage(const std::string& number) {
  return "\nRun time error number: " + number + " \n";
}

std::string shownLine(const std::string& text) {
  std::string line = text;
  line.resize(132, ' ');
  return line + "\n";
}

// The header lines of every map below, as the console shows the two of them
// that it shows.
const std::string kTilesetShown = shownLine("TILESET : FOREST");
const std::string kMapSizeShown = shownLine("MAP SIZE: 008 x 008");

// Every kind of section but "UNIT", in a small map.
MapBuilder sectionsBeforeUnits() {
  std::vector<std::uint16_t> tiles(64);
  for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<std::uint16_t>(i * 37);
  return MapBuilder()
      .section("TYPE", text("KELDOR MAP"))
      .section("VER ", fixtures::le16(17))
      .section("DESC", text("A map cut short"))
      .section("ERA ", fixtures::le16(0))
      .dimensions(8, 8)
      .section("SIDE", {0, 1, 0, 1, 0, 1, 0, 1})
      .section("OWNR", fixtures::repeat(5, 16))
      .tiles(tiles);
}

// Those sections, then a "UNIT" section of `units` records.
MapBuilder mapWithEverySection(std::size_t units) {
  return sectionsBeforeUnits().units(fixtures::randomUnitRecords(units, 3));
}

// The report of a map less its resource summary, which stands after its
// last blank line but three.
std::string withoutSummary(const std::string& report) {
  return report.substr(0, report.rfind("\r\nTREE COUNT: "));
}

// A unit sort that cannot make its work file (error 010) stops the run after
// the picture and the player block have been written: they stay in the
// report, as the header lines do.
TEST(Stop, SortStorageFailureKeepsTheLinesWrittenBefore) {
  ScratchDir dir;
  dir.write("map.pud", mapWithEverySection(0));
  ASSERT_EQ(runIn(dir.path(), {.arguments = {"map.pud", "out.txt"}}).status, 0);
  const std::string linesBefore = withoutSummary(dir.read("OUT.TXT"));
  ASSERT_NE(linesBefore.find("PLAYER  RACE"), std::string::npos);
  fs::remove(dir / "OUT.TXT");

  dir.write("map.pud", mapWithEverySection(3000));
  const Outcome outcome = runIn(dir.path(), {.arguments = {"map.pud", "out.txt"},
                                             .environment = {{"TMPDIR", dir / "missing"}},
                                             .program = kSmallSortBinary});
  EXPECT_EQ(outcome.out, namesShown() + kTilesetShown + kMapSizeShown);
  EXPECT_EQ(outcome.err, fatalMessage("010"));
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(dir.read("OUT.TXT"), linesBefore);
}

// A report on a device that refuses every write stops the run at its first
// line: the console shows nothing of the sections, neither the tileset and
// map size lines nor the failed read that follows them.
TEST(Stop, FailedReportWriteStopsBeforeTheConsoleShowsMore) {
  ScratchDir dir;
  ScratchDir work;
  dir.write("map.pud", mapWithEverySection(0).cutAt(200));
  // A device node of its own where one can be made and opened (as root, on
  // a file system that allows devices): the report is locked while open,
  // and a test running beside this one that locks /dev/full itself would
  // keep it out.
  std::string fullDevice = "/dev/full";
  if (::mknod((dir / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0) {
    const int fd = ::open((dir / "full").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      fullDevice = dir / "full";
    }
  }
  fs::create_symlink(fullDevice, dir / "OUT.TXT");
  const Outcome outcome = runIn(
      dir.path(), {.arguments = {"map.pud", "out.txt"}, .environment = {{"TMPDIR", work.path()}}});
  EXPECT_EQ(outcome.out, namesShown());
  EXPECT_EQ(outcome.err, fatalMessage("002"));
  EXPECT_EQ(outcome.status, 32);
}

// A report that reaches the file-size limit: the write fails (rather than
// the program ending by a signal), and the report holds its bytes up to the
// limit, as an unbuffered run's would.
TEST(Stop, FileSizeLimitIsTheFatalStop) {
  ScratchDir dir;
  dir.write("map.pud", mapWithEverySection(5000));
  ASSERT_EQ(runIn(dir.path(), {.arguments = {"map.pud", "out.txt"}}).status, 0);
  const std::string whole = dir.read("OUT.TXT");
  fs::remove(dir / "OUT.TXT");
  constexpr std::size_t kLimit = 100'000;
  ASSERT_GT(whole.size(), kLimit);

  const Outcome outcome =
      runIn(dir.path(), {.arguments = {"map.pud", "out.txt"},
                         .wrapper = {"prlimit", "--fsize=" + std::to_string(kLimit)}});
  EXPECT_EQ(outcome.out, namesShown() + kTilesetShown + kMapSizeShown);
  EXPECT_EQ(outcome.err, fatalMessage("002"));
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(dir.read("OUT.TXT"), whole.substr(0, kLimit));
}

// A run killed while it reads the map file past its first 2 MiB, once the
// header sections are behind it: the console and the report already hold
// what came before, the header lines on both.
TEST(Stop, RunKilledWhileReadingHasShownWhatCameBefore) {
  MapBuilder map = sectionsBeforeUnits();
  map.raw(Bytes(std::size_t{3} << 20, 0)).units({});
  ScratchDir dir;
  dir.write("map.pud", map);
  const Outcome outcome = runIn(
      dir.path(),
      {.arguments = {"map.pud", "out.txt"},
       .environment = withFault("KELDORSCAN_FAULT_KILL_AT_READ_FROM", std::to_string(2 << 20))});
  EXPECT_EQ(outcome.status, 128 + SIGKILL);
  EXPECT_EQ(outcome.out, namesShown() + kTilesetShown + kMapSizeShown);
  const std::string report = dir.read("OUT.TXT");
  EXPECT_TRUE(
      report.starts_with("KELDOR MAP\r\nVERSION: 17\r\nA map cut short\r\n"
                         "TILESET : FOREST\r\nMAP SIZE: 008 x 008\r\n"))
      << report;
  EXPECT_EQ(report.find("TREE COUNT"), std::string::npos);
}

// The unit sort's work file where its name cannot be removed, and on a file
// system without unnamed files: the run completes as usual, and nothing is
// left in the temporary directory.
TEST(Stop, NoWorkFileIsLeftBehind) {
  ScratchDir dir;
  dir.write("map.pud", mapWithEverySection(3000));
  ASSERT_EQ(runIn(dir.path(), {.arguments = {"map.pud", "out.txt"}}).status, 0);
  const std::string whole = dir.read("OUT.TXT");
  for (const char* fault : {"KELDORSCAN_FAULT_UNLINK", "KELDORSCAN_FAULT_NO_TMPFILE"}) {
    SCOPED_TRACE(fault);
    fs::remove(dir / "OUT.TXT");
    ScratchDir work;
    auto environment = withFault(fault);
    environment.emplace_back("TMPDIR", work.path());
    const Outcome outcome = runIn(dir.path(), {.arguments = {"map.pud", "out.txt"},
                                               .environment = environment,
                                               .program = kSmallSortBinary});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.read("OUT.TXT"), whole);
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
  }
}

// The signals that a user, a terminal or a supervisor sends to stop a run.
struct StopSignal {
  int number;
  const char* name;
};
constexpr StopSignal kStopSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

void PrintTo(const StopSignal& signal, std::ostream* out) {
  *out << signal.name;
}

// Those settings of the fault shim that send `signal` at one point of the run.
std::vector<std::pair<std::string, std::string>> signalAt(const std::string& point, int signal) {
  auto environment = withFault(point);
  environment.emplace_back("KELDORSCAN_FAULT_SIGNAL", std::to_string(signal));
  return environment;
}

// A map of five terrain pictures, more than a block of the report, and a
// listing of 3,000 units; small enough to be read at its first read, so that
// its console lines are shown after that read and before the pictures.
MapBuilder mapOfPicturesAndUnits() {
  MapBuilder map = MapBuilder()
                       .section("TYPE", text("KELDOR MAP"))
                       .section("VER ", fixtures::le16(17))
                       .section("ERA ", fixtures::le16(0))
                       .dimensions(128, 128);
  std::vector<std::uint16_t> tiles(128 * 128);
  for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<std::uint16_t>(i * 37);
  for (int i = 0; i < 5; ++i) map.tiles(tiles);
  return map.units(fixtures::randomUnitRecords(3000, 7));
}

class StoppedBySignal : public ::testing::TestWithParam<StopSignal> {
 protected:
  void SetUp() override {
    dir_.write("map.pud", mapOfPicturesAndUnits());
    const Outcome whole = runIn(dir_.path(), {.arguments = {"map.pud", "out.txt"}});
    ASSERT_EQ(whole.status, 0) << whole.err;
    console_ = whole.out;
    report_ = dir_.read("OUT.TXT");
    fs::remove(dir_ / "OUT.TXT");
  }

  // The whole run's console up to the end of its line that holds `text`.
  std::string consoleThrough(const std::string& text) const {
    const std::size_t at = console_.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return console_.substr(0, console_.find('\n', at) + 1);
  }

  ScratchDir dir_;
  std::string console_;
  std::string report_;
};

// The signal while the first block of the report is being written, in the
// middle of the pictures, with the console's tileset and map size lines
// still buffered: it is held back until the block is written, and the
// console then gets those lines. Both hold exactly what an unbuffered run
// would at that moment, and the run ends by the signal.
TEST_P(StoppedBySignal, WhileABlockIsWrittenKeepsEveryLineBefore) {
  const Outcome outcome =
      runIn(dir_.path(),
            {.arguments = {"map.pud", "out.txt"},
             .environment = signalAt("KELDORSCAN_FAULT_SIGNAL_AT_BLOCK", GetParam().number)});
  EXPECT_EQ(outcome.status, 128 + GetParam().number);
  EXPECT_EQ(outcome.out, consoleThrough("MAP SIZE: 128 x 128"));
  EXPECT_EQ(outcome.err, "");
  // The block: the lines up to the first line end at 64 KiB or past it.
  const std::size_t blockEnd = report_.find("\r\n", (std::size_t{1} << 16) - 2) + 2;
  ASSERT_LT(blockEnd, report_.size());
  EXPECT_TRUE(dir_.read("OUT.TXT") == report_.substr(0, blockEnd))
      << dir_.read("OUT.TXT").size() << " bytes of " << blockEnd;
}

// The signal once the report's last line is buffered, before it is closed:
// the report is whole, and the console lacks only the completion prompt.
TEST_P(StoppedBySignal, AfterTheLastLineKeepsTheWholeReport) {
  const Outcome outcome =
      runIn(dir_.path(),
            {.arguments = {"map.pud", "out.txt"},
             .environment = signalAt("KELDORSCAN_FAULT_SIGNAL_AT_MAP_CLOSE", GetParam().number)});
  EXPECT_EQ(outcome.status, 128 + GetParam().number);
  EXPECT_EQ(outcome.out, console_.substr(0, console_.find("COMPLETED.")));
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(dir_.read("OUT.TXT") == report_)
      << dir_.read("OUT.TXT").size() << " bytes of " << report_.size();
}

// A printing run stopped by the signal, at either point: the buffered lines
// go into the job's unnamed file, which goes with the process, and no job
// is started. The stand-in spooler client would record any job.
TEST_P(StoppedBySignal, WhilePrintingLeavesNoJob) {
  dir_.write("bin/lp", "#!/bin/sh\ncat >\"$(dirname \"$0\")/../job.$$\"\n");
  ASSERT_EQ(::chmod((dir_ / "bin/lp").c_str(), 0755), 0);
  for (const char* point :
       {"KELDORSCAN_FAULT_SIGNAL_AT_BLOCK", "KELDORSCAN_FAULT_SIGNAL_AT_MAP_CLOSE"}) {
    SCOPED_TRACE(point);
    ScratchDir work;
    auto environment = signalAt(point, GetParam().number);
    environment.emplace_back("PATH", (dir_ / "bin") + ":/usr/bin:/bin");
    environment.emplace_back("TMPDIR", work.path());
    const Outcome outcome = runIn(dir_.path(), {.arguments = {"map.pud", "PRN"},
                                                .environment = environment,
                                                .unsetEnvironment = {"KELDORSCAN_PRN"}});
    EXPECT_EQ(outcome.status, 128 + GetParam().number);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"bin", "map.pud"}));
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Stop, StoppedBySignal, ::testing::ValuesIn(kStopSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal that the caller ignores, as a shell's nohup or '&' has it, stays
// ignored: the run goes on to its end as if it had not come.
TEST(Stop, SignalIgnoredAtStartStaysIgnored) {
  ScratchDir dir;
  dir.write("map.pud", mapOfPicturesAndUnits());
  const Outcome whole = runIn(dir.path(), {.arguments = {"map.pud", "out.txt"}});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string report = dir.read("OUT.TXT");
  fs::remove(dir / "OUT.TXT");
  for (const char* point :
       {"KELDORSCAN_FAULT_SIGNAL_AT_BLOCK", "KELDORSCAN_FAULT_SIGNAL_AT_MAP_CLOSE"}) {
    SCOPED_TRACE(point);
    const Outcome outcome =
        runIn(dir.path(), {.arguments = {"map.pud", "out.txt"},
                           .environment = signalAt(point, SIGTERM),
                           .wrapper = {"sh", "-c", "trap '' TERM; exec \"$@\"", "sh"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, whole.out);
    EXPECT_TRUE(dir.read("OUT.TXT") == report);
    fs::remove(dir / "OUT.TXT");
  }
}

}  // namespace
}  // namespace keldorscan::e2e
