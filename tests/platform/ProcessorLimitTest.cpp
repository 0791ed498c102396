// The default number of jobs: the processors a run may use, from its
// affinity and its control group's quota.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/ProcessorLimit.hpp"

namespace keldorscan {
namespace {

namespace fs = std::filesystem;

// The result is the affinity lowered to quota divided by period, rounded down, for the smallest of
// the quotas, and it is not less than 1. With affinity 16 and 250000 over 100000, 2.5 becomes 2;
// with 50000 over 100000, 0.5 becomes 0 and is raised to 1. An affinity of 0 is raised to 1 as
// well.
TEST(ProcessorLimit, TheAffinityIsLoweredToTheWholeProcessorsOfTheSmallestQuota) {
  struct Case {
    unsigned affinity;
    std::vector<CpuQuota> quotas;
    unsigned expected;
  };
  // The pair of quotas stands in both orders, since the smaller must win wherever it comes in the
  // list. In the last row the quota allows 1000000 processors, so the affinity of 1024 stays.
  const std::vector<Case> cases{
      {16, {}, 16},
      {16, {{600000, 100000}}, 6},                    // the six-processor limit
      {4, {{600000, 100000}}, 4},                     // never more than the affinity
      {16, {{150000, 100000}}, 1},                    // 1.5 processors: one kept busy
      {16, {{250000, 100000}}, 2},                    // rounded down
      {8, {{50000, 100000}}, 1},                      // less than one: still one
      {16, {{800000, 100000}, {300000, 100000}}, 3},  // a parent's smaller quota counts
      {16, {{300000, 100000}, {800000, 100000}}, 3},
      {16, {{1000, 0}}, 16},  // a period of 0 says nothing
      {0, {}, 1},
      {1024, {{1000000000, 1000}}, 1024},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(processorsToUse(c.affinity, c.quotas), c.expected)
        << c.affinity << " with " << c.quotas.size() << " quotas";
  }
}

// A quota is accepted when both numbers are there and the first is a positive whole number; the
// closing newline may be absent. The word max, an empty text, a lone number, 0, a minus sign or a
// stray letter all give no quota.
TEST(ProcessorLimit, QuotaFilesAreReadAsTheKernelWritesThem) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> quota;
    // Rows that expect no quota leave this out: the period is compared after a successful parse.
    std::uint64_t period = 0;
  };
  for (const Case& c : std::vector<Case>{{"600000 100000\n", 600000, 100000},
                                         {"max 100000\n", std::nullopt},
                                         {"50000 100000", 50000, 100000},
                                         {"", std::nullopt},
                                         {"600000\n", std::nullopt},
                                         {"0 100000\n", std::nullopt},
                                         {"-1 100000\n", std::nullopt},
                                         {"6x 100000\n", std::nullopt}}) {
    const std::optional<CpuQuota> parsed = parseCpuMax(c.text);
    // This must stop the test on a mismatch, because the lines below dereference c.quota whenever
    // parsed holds a value.
    ASSERT_EQ(parsed.has_value(), c.quota.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->quota, *c.quota) << c.text;
      EXPECT_EQ(parsed->period, c.period) << c.text;
    }
  }
  // Version 1 keeps the quota and the period in two files, so the parser takes two texts. A quota
  // of -1 means no limit there, and a period of 0 is refused at this point already.
  const std::optional<CpuQuota> v1 = parseCfsQuota("200000\n", "100000\n");
  ASSERT_TRUE(v1.has_value());
  EXPECT_EQ(v1->quota, 200000U);
  EXPECT_EQ(v1->period, 100000U);
  EXPECT_FALSE(parseCfsQuota("-1\n", "100000\n").has_value());
  EXPECT_FALSE(parseCfsQuota("200000\n", "0\n").has_value());
}

// Puts path and version into one string per folder, so that a single vector comparison checks
// both, and the order of the folders too.
std::vector<std::string> pathsOf(const std::vector<CgroupFolder>& folders) {
  std::vector<std::string> paths;
  paths.reserve(folders.size());
  for (const CgroupFolder& folder : folders) {
    paths.push_back(folder.path + (folder.v2 ? " v2" : " v1"));
  }
  return paths;
}

// The folders come from joining the process's cgroup path to the mount point, then going up one
// parent at a time to the mount point itself. The process's own folder comes first.
TEST(ProcessorLimit, TheCgroupFoldersAreFoundFromTheProcessFiles) {
  const std::string v2Mounts =
      "24 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
  EXPECT_EQ(pathsOf(cgroupCpuFolders("0::/user.slice/run-1.scope\n", v2Mounts)),
            (std::vector<std::string>{"/sys/fs/cgroup/user.slice/run-1.scope v2",
                                      "/sys/fs/cgroup/user.slice v2", "/sys/fs/cgroup v2"}));
  // In a container the hierarchy's root is the container's cgroup.
  EXPECT_EQ(pathsOf(cgroupCpuFolders("0::/\n", v2Mounts)),
            (std::vector<std::string>{"/sys/fs/cgroup v2"}));
  // The cpu controller has to be matched as a whole name in the comma-separated list: cpuset
  // starts with the same letters, yet its mount and its cgroup line must give no folder.
  const std::string v1Mounts =
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
      "38 36 0:34 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
      "46 36 0:42 /docker/ab /sys/fs/cgroup/odd\\040name rw - cgroup2 cgroup2 rw\n";
  EXPECT_EQ(pathsOf(cgroupCpuFolders("3:cpuset:/a\n2:cpu,cpuacct:/batch/job\n1:name=systemd:/\n",
                                     v1Mounts)),
            (std::vector<std::string>{"/sys/fs/cgroup/cpu,cpuacct/batch/job v1",
                                      "/sys/fs/cgroup/cpu,cpuacct/batch v1",
                                      "/sys/fs/cgroup/cpu,cpuacct v1"}));
  // The mount's root is taken off the process's path; a path outside it
  // gives nothing.
  EXPECT_EQ(
      pathsOf(cgroupCpuFolders("0::/docker/ab/inner\n", v1Mounts)),
      (std::vector<std::string>{"/sys/fs/cgroup/odd name/inner v2", "/sys/fs/cgroup/odd name v2"}));
  // The path /docker/abc begins with the characters of the mount's root /docker/ab but does not
  // lie below it, so a plain prefix comparison would be wrong here.
  EXPECT_TRUE(cgroupCpuFolders("0::/docker/abc\n", v1Mounts).empty());
  EXPECT_TRUE(cgroupCpuFolders("0::/x\n", "").empty());
  EXPECT_TRUE(cgroupCpuFolders("garbage", v2Mounts).empty());
}

// The mount's root and point as mountinfo escapes them (a blank, a tab, a
// backslash as three octal digits), wherever they stand, the very end too.
TEST(ProcessorLimit, EscapedMountPathsAreDecodedToTheirLastCharacter) {
  // The doubled backslash puts a single one into the text: \040 is octal for 32, the blank. With
  // two digits, as in \04, the text stays as it is. In the last row the root is decoded before it
  // is taken off the cgroup path, which holds a real blank, and /job remains.
  const struct {
    std::string_view root;
    std::string_view point;
    std::string_view cgroup;
    std::string_view folder;
  } cases[] = {
      {"/", "/sys/fs/cgroup/a\\040b", "/", "/sys/fs/cgroup/a b"},
      {"/", "/sys/fs/cgroup/end\\040", "/", "/sys/fs/cgroup/end "},
      {"/", "/sys/fs/cgroup/tab\\011", "/", "/sys/fs/cgroup/tab\t"},
      {"/", "/sys/fs/cgroup/back\\134slash", "/", "/sys/fs/cgroup/back\\slash"},
      {"/", "/sys/fs/cgroup/cut\\04", "/", "/sys/fs/cgroup/cut\\04"},  // no escape
      {"/docker/x\\040", "/sys/fs/cgroup", "/docker/x /job", "/sys/fs/cgroup/job"},
  };
  for (const auto& c : cases) {
    const std::string mounts = "24 1 0:22 " + std::string(c.root) + " " + std::string(c.point) +
                               " rw - cgroup2 cgroup2 rw\n";
    const std::vector<std::string> folders =
        pathsOf(cgroupCpuFolders("0::" + std::string(c.cgroup) + "\n", mounts));
    // Calling front() on an empty vector is undefined, so an empty result has to end the test
    // here.
    ASSERT_FALSE(folders.empty()) << c.point;
    EXPECT_EQ(folders.front(), std::string(c.folder) + " v2") << c.point;
  }
}

// Gives each test a scratch directory that readProcessorLimit takes as the root of the file
// system, so the proc and sys files it reads are the ones the test wrote.
class ProcessorLimitFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
    // afterwards holds the real name.
    std::string pattern = fs::temp_directory_path().string() + "/keldormap-cgroup-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // The name must be relative, as joining an absolute path would replace root_. Parent folders are
  // made first because ofstream does not create them, and a second write to the same name replaces
  // the text.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << text;
  }

  fs::path root_;
};

// The process sits in /box/job, whose own file says max, so the parent's 600000 over 100000 gives
// 6. An affinity of 2 is already lower and stays.
TEST_F(ProcessorLimitFiles, TheQuotaOfTheProcessCgroupOrOneAboveItLowersTheLimit) {
  write("proc/self/cgroup", "0::/box/job\n");
  write("proc/self/mountinfo", "24 1 0:22 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
  write("sys/fs/cgroup/cpu.max", "max 100000\n");
  write("sys/fs/cgroup/box/cpu.max", "600000 100000\n");
  write("sys/fs/cgroup/box/job/cpu.max", "max 100000\n");
  EXPECT_EQ(readProcessorLimit(16, root_.string()), 6U);
  EXPECT_EQ(readProcessorLimit(2, root_.string()), 2U);
  // Now the process's own quota, 200000 over 100000, gives 2 and beats the parent's 6. The slash
  // after the root must make no difference.
  write("sys/fs/cgroup/box/job/cpu.max", "200000 100000\n");
  EXPECT_EQ(readProcessorLimit(16, root_.string() + "/"), 2U);
}

// The order of the steps matters: the limit is read with no files at all, then with the process
// files but no quota files, and last with both. Then 400000 over 100000 gives 4, while the -1 at
// the mount point sets no limit.
TEST_F(ProcessorLimitFiles, AVersionOneQuotaCountsAndMissingFilesSetNoLimit) {
  EXPECT_EQ(readProcessorLimit(12, root_.string()), 12U);
  write("proc/self/cgroup", "4:memory:/m\n2:cpu,cpuacct:/job\n");
  write("proc/self/mountinfo",
        "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n");
  EXPECT_EQ(readProcessorLimit(12, root_.string()), 12U);
  write("sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "400000\n");
  write("sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  write("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(readProcessorLimit(12, root_.string()), 4U);
}

// As under `taskset -c N`: the affinity of the calling thread is what counts.
TEST(ProcessorLimit, TheAffinityMaskIsCounted) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&before));
  EXPECT_EQ(affinityProcessorCount(), allowed);
  // The search ends because a successful sched_getaffinity reports at least one processor. Taking
  // one from that mask keeps the narrowed set within what the thread may use.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // The count is taken while the mask holds one processor and compared after the old mask is back,
  // since later tests in this process run on the same thread.
  const unsigned counted = affinityProcessorCount();
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(counted, 1U);
}

}  // namespace
}  // namespace keldorscan
