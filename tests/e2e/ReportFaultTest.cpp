// Failures of the report destination and of the unit sort's work storage,
// end to end: each is the fatal stop (the message on the error output,
// status 32), and no work file is left behind in the temporary directory.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

namespace fs = std::filesystem;
using fixtures::MapBuilder;

const std::string kSmallSortBinary = KELDORSCAN_SMALL_SORT_BINARY_PATH;

// The console up to the fatal stop of a run on map.pud into out.txt whose
// sections read without failure: no completion prompt follows.
std::string consoleUntilTheStop() {
  return bannerText() + "INPUT FILE:  " + field("map.pud") + "\n" +
         "OUTPUT FILE: " + field("out.txt") + "\n \n";
}

std::string fatalMessage(const std::string& number) {
  return "\nRun time error number: " + number + " \n";
}

MapBuilder mapWithUnits(std::size_t count) {
  return MapBuilder().units(fixtures::randomUnitRecords(count, 11));
}

// The report name is a symbolic link to /dev/full: not an ordinary file, so
// it is taken without the overwrite question; every write to it fails. A
// short report fails when it is written out at the close, a long one at its
// first block, in the middle of the unit listing. The cases run one after
// the other: the report is opened without sharing, so two runs at once on
// the same device would keep each other out.
TEST(ReportFault, ReportOnAFullDeviceIsTheFatalStop) {
  for (const std::size_t units : {3u, 5000u}) {
    SCOPED_TRACE(std::to_string(units) + " units");
    ScratchDir dir;
    ScratchDir work;
    dir.write("map.pud", mapWithUnits(units));
    fs::create_symlink("/dev/full", dir / "OUT.TXT");
    const Outcome outcome = runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"},
                                                         .environment = {{"TMPDIR", work.path()}}});
    EXPECT_EQ(outcome.out, consoleUntilTheStop());
    EXPECT_EQ(outcome.err, fatalMessage("002"));
    EXPECT_EQ(outcome.status, 32);
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
  }
}

// Runs as an unprivileged user when root (as CI runs), for whom permissions
// do not count: the binary and the map file are copied where that user can
// reach them, and the map file may be written, as its open asks.
TEST(ReportFault, DirectoryThatCannotBeWrittenIsTheFatalStop) {
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const std::string locked = dir / "locked";
  fs::create_directory(locked);
  fs::copy_file(keldorscanBinary(), locked + "/keldorscan");
  mapWithUnits(3).writeTo(locked + "/map.pud");
  fs::permissions(locked + "/map.pud", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write |
                                           fs::perms::others_read | fs::perms::others_write);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  Invocation run{.arguments = {"map.pud", "out.txt"}, .program = locked + "/keldorscan"};
  if (::geteuid() == 0)
    run.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const Outcome outcome = runIn(locked, run);
  EXPECT_EQ(outcome.out, consoleUntilTheStop());
  EXPECT_EQ(outcome.err, fatalMessage("001"));
  EXPECT_EQ(outcome.status, 32);
  EXPECT_FALSE(fs::exists(locked + "/OUT.TXT"));
}

TEST(ReportFault, ReportPathThatIsADirectoryIsTheFatalStop) {
  ScratchDir dir;
  dir.write("map.pud", mapWithUnits(3));
  fs::create_directory(dir / "OUT.TXT");
  dir.write("OUT.TXT/kept", "kept");
  const Outcome outcome = runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"}});
  // A directory is not an existing file: no overwrite question.
  EXPECT_EQ(outcome.out, consoleUntilTheStop());
  EXPECT_EQ(outcome.err, fatalMessage("001"));
  EXPECT_EQ(outcome.status, 32);
  EXPECT_TRUE(fs::is_directory(dir / "OUT.TXT"));
  EXPECT_EQ(dir.read("OUT.TXT/kept"), "kept");
}

// A file system of 64 KiB mounted for the test (root only, as CI runs).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    if (!mounted_) {
      ADD_FAILURE() << "cannot mount a 64 KiB tmpfs at " << at_ << " (" << std::strerror(errno)
                    << "): this test needs root";
    }
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// The work files of 20,000 units (160 KB of sorted runs) do not fit.
TEST(SortStorageFault, FullTemporaryDirectoryIsTheFatalStop) {
  // Shown as skipped, with the reason, in ctest's summary; CI runs as root.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
  ScratchDir dir;
  const SmallFileSystem full(dir / "full");
  ASSERT_TRUE(full.mounted());
  dir.write("map.pud", mapWithUnits(20'000));
  const Outcome outcome = runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"},
                                                       .environment = {{"TMPDIR", dir / "full"}},
                                                       .program = kSmallSortBinary});
  EXPECT_EQ(outcome.out, consoleUntilTheStop());
  EXPECT_EQ(outcome.err, fatalMessage("011"));
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(dir.read("OUT.TXT").find(" - "), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "full")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace keldorscan::e2e
