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

}  // namespace
}  // namespace keldorscan::e2e
