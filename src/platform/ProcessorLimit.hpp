#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keldorscan {

// A control group's share of the processors: `quota` microseconds of
// processor time in every `period` microseconds.
struct CpuQuota {
  std::uint64_t quota = 0;
  std::uint64_t period = 0;
};

// The processors a run may keep busy: those it may run on (its affinity),
// lowered to the whole processors of the smallest quota among `quotas`
// (quota / period, rounded down, at least 1), never more than either. At
// least 1 however little either says.
//
//   processorsToUse(16, {{600000, 100000}}) == 6
//   processorsToUse(4, {{600000, 100000}}) == 4
//   processorsToUse(8, {{50000, 100000}}) == 1
unsigned processorsToUse(unsigned affinity, std::span<const CpuQuota> quotas);

// A cgroup v2 "cpu.max" file's text: "QUOTA PERIOD", or "max PERIOD" (no
// quota: empty), with its line end. Empty too for anything else.
std::optional<CpuQuota> parseCpuMax(std::string_view text);

// A cgroup v1 pair, "cpu.cfs_quota_us" and "cpu.cfs_period_us": a quota
// of -1 is none (empty), as is anything that is not two positive numbers.
std::optional<CpuQuota> parseCfsQuota(std::string_view quota, std::string_view period);

// Where the folders of a process's control groups stand that may set its
// processor quota: its own cgroup's folder and each above it, up to the
// root of the hierarchy as mounted. From the process's /proc/self/cgroup
// and /proc/self/mountinfo: the cgroup v2 hierarchy, and the v1 hierarchy
// that holds the "cpu" controller; a hierarchy that is not mounted where
// the process can see it gives no folder.
struct CgroupFolder {
  std::string path;
  bool v2 = false;  // cpu.max; otherwise cpu.cfs_quota_us and cpu.cfs_period_us
};
std::vector<CgroupFolder> cgroupCpuFolders(std::string_view procSelfCgroup,
                                           std::string_view procSelfMountinfo);

// The processors this process may keep busy, read from the system: its
// affinity, lowered to its control groups' quota (processorsToUse). Files
// are read under `root` ("/" but for tests); a file that cannot be read
// sets no limit.
unsigned readProcessorLimit(unsigned affinity, const std::string& root);

// The processors the calling process may run on: its affinity mask, or the
// online processors when that cannot be read.
unsigned affinityProcessorCount();

}  // namespace keldorscan
