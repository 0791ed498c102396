// What happens when the map file or the report cannot be opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;
using fixtures::text;

// Runs the program against a map file or a report that it cannot open, and pins the console text,
// error output and exit status of each way to fail. A map that cannot be opened gives a file
// status on standard output and exit status 255; a report that cannot be opened gives a run time
// error on error output and exit status 32. The expected console is built up in the order of the
// dialogue: the names, the overwrite question when the report already exists, then the failure.
const std::string kQuestion = "OUTPUT FILE EXISTS, OVERWRITE? (Y OR N)\n";

std::string namesShown(const std::string& input, const std::string& output) {
  return bannerText() + "INPUT FILE:  " + field(input) + "\n" + "OUTPUT FILE: " + field(output) +
         "\n";
}

// Starts with a line holding a single blank. The tests of a failed report expect that same line
// with nothing after it on standard output.
std::string openError(const std::string& input, const std::string& status) {
  return " \nERROR OPENING FILE " + field(input) + "\nFILE STATUS IS: " + status + "\n";
}

// Holds an exclusive lock on a file, as another program would.
class LockHolder {
 public:
  // The lock belongs to this open of the file, so another process that opens the file for itself
  // runs into it. O_CLOEXEC keeps the descriptor out of the program under test.
  explicit LockHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // LOCK_NB makes a lock held elsewhere a test failure at once instead of a wait without end.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock " << path;
  }
  ~LockHolder() { ::close(fd_); }

 private:
  int fd_;
};

const MapBuilder kMap = MapBuilder().raw(text("map bytes"));

TEST(OpenFailure, MapFileLockedByAnotherProgram) {
  ScratchDir dir;
  dir.write("map.pud", kMap);
  dir.write("OUT.TXT", "old");
  // Must come before the state is taken: with the time set far back, even a rewrite with the same
  // bytes would show in the comparison at the end.
  dir.backdate("OUT.TXT");
  const FileState old = dir.state("OUT.TXT");
  // Declared after the directory, so it is destroyed first and the lock is gone before the files
  // are removed.
  const LockHolder lock(dir / "map.pud");
  const Outcome outcome =
      runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"}, .input = "y\n"});
  EXPECT_EQ(outcome.out,
            namesShown("map.pud", "out.txt") + kQuestion + openError("map.pud", "+4657"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 255);
  // Confirmed, but the report is not touched, since the map file was not opened.
  EXPECT_EQ(dir.state("OUT.TXT"), old);
}

// Runs as an unprivileged user, which root (as CI runs) is not: the binary
// and the map file are copied where that user can reach them.
TEST(OpenFailure, ReadOnlyMapFileIsRefused) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  fs::copy_file(keldorscanBinary(), dir / "keldorscan");
  dir.write("map.pud", kMap);
  fs::permissions(dir / "map.pud",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The other user may create files here, so a missing OUT.TXT at the end comes from the refused
  // map and not from a closed directory.
  fs::permissions(dir.path(), fs::perms::all);
  const bool root = ::geteuid() == 0;
  Invocation run{.arguments = {"map.pud", "out.txt"}, .program = dir / "keldorscan"};
  // Root passes over permission bits and could write the file all the same. When the tests already
  // run as an ordinary user, the wrapper stays empty.
  if (root) run.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const Outcome outcome = runIn(dir.path(), run);
  EXPECT_EQ(outcome.out, namesShown("map.pud", "out.txt") + openError("map.pud", "+4613"));
  EXPECT_EQ(outcome.status, 255);
  EXPECT_FALSE(dir.exists("OUT.TXT"));
}

TEST(OpenFailure, ReportNamingTheMapFileStopsTheRun) {
  ScratchDir dir;
  dir.write("MAP.PUD", kMap);
  const Outcome outcome =
      runIn(dir.path(), Invocation{.arguments = {"MAP.PUD", "map.pud"}, .input = "Y\n"});
  // The question appears because the report's name leads to MAP.PUD, which exists.
  EXPECT_EQ(outcome.out, namesShown("MAP.PUD", "map.pud") + kQuestion + " \n");
  EXPECT_EQ(outcome.err, "\nRun time error number: 001 \n");
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(dir.read("MAP.PUD"), std::string(kMap.bytes().begin(), kMap.bytes().end()));
}

TEST(OpenFailure, ReportLockedByAnotherProgramIsLeftAlone) {
  ScratchDir dir;
  dir.write("map.pud", kMap);
  dir.write("OUT.TXT", "someone else's");
  const LockHolder lock(dir / "OUT.TXT");
  const Outcome outcome =
      runIn(dir.path(), Invocation{.arguments = {"map.pud", "out.txt"}, .input = "y\n"});
  EXPECT_EQ(outcome.out, namesShown("map.pud", "out.txt") + kQuestion + " \n");
  EXPECT_EQ(outcome.err, "\nRun time error number: 001 \n");
  EXPECT_EQ(outcome.status, 32);
  EXPECT_EQ(dir.read("OUT.TXT"), "someone else's");
}

TEST(OpenFailure, ReportInAMissingDirectoryStopsTheRun) {
  ScratchDir dir;
  dir.write("map.pud", kMap);
  const Outcome outcome =
      runIn(dir.path(), Invocation{.arguments = {"map.pud", "nowhere/out.txt"}});
  EXPECT_EQ(outcome.err, "\nRun time error number: 001 \n");
  EXPECT_EQ(outcome.status, 32);
  // Neither the folder nor a report under another name was created.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"map.pud"});
}

}  // namespace
}  // namespace keldorscan::e2e
