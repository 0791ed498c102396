/*
 * Works out how many processors a run may keep busy by combining the affinity count its caller
 * passes in with the CPU quotas of the process's control groups. The text of /proc/self/cgroup
 * says which groups the process is in and mountinfo says where their hierarchies are mounted;
 * joined, they give the folders whose quota files are read. The parsing helpers work on text alone
 * and hand back views into it, so that text must outlive their results. Whatever cannot be read or
 * parsed drops out as an empty optional or a skipped line, and so sets no limit.
 */
#include "platform/ProcessorLimit.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>

namespace keldorscan {

namespace {

// The whole text must be digits: a sign, a trailing character, zero or a value beyond 64 bits
// gives nothing. Both quota parsers rely on this to turn "max" and "-1" into no quota.
std::optional<std::uint64_t> positiveNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The fields of a line, split at blanks.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> parts;
  // A run of blanks yields no empty field, because a part is kept only when `end` lies past `at`.
  // When find() gives npos, min() turns it into the line's size, which ends the loop.
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) parts.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> all;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    all.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return all;
}

// Compares whole items, so "cpu" is found in "cpu,cpuacct" but not in "cpuset".
bool listHas(std::string_view list, std::string_view item) {
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    if (list.substr(at, end - at) == item) return true;
    at = end + 1;
  }
  return false;
}

// mountinfo writes a blank, a tab, a line end and a backslash in a path
// as \040, \011, \012 and \134.
std::string unescapedPath(std::string_view text) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands. For \040 the sum is
    // 0 * 64 + 4 * 8 + 0 = 32, a blank.
    if (text[i] == '\\' && text.size() - i >= 4 && octal(text[i + 1]) && octal(text[i + 2]) &&
        octal(text[i + 3])) {
      path += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                (text[i + 3] - '0'));
      i += 3;
    } else {
      path += text[i];
    }
  }
  return path;
}

struct Mount {
  std::string root;   // the folder of the hierarchy mounted there
  std::string point;  // where it is mounted
};

// The mount of the cgroup v2 hierarchy, or of the v1 hierarchy with the
// "cpu" controller.
std::optional<Mount> cgroupMount(std::string_view mountinfo, bool v2) {
  for (const std::string_view line : lines(mountinfo)) {
    const std::vector<std::string_view> parts = fields(line);
    const auto dash = std::find(parts.begin(), parts.end(), "-");
    // The number of optional fields before the "-" varies, so type and options are counted from
    // the dash. These bounds make parts[3], parts[4] and dash[3] safe to index.
    if (dash == parts.end() || parts.end() - dash < 4 || dash - parts.begin() < 5) continue;
    const std::string_view type = dash[1];
    const std::string_view options = dash[3];
    if (v2 ? type == "cgroup2" : type == "cgroup" && listHas(options, "cpu")) {
      // Unescaped only after the line was split; done earlier, a blank within a path would break
      // it into two fields.
      return Mount{unescapedPath(parts[3]), unescapedPath(parts[4])};
    }
  }
  return std::nullopt;
}

// The folder of `cgroup` under `mount`, then each above it up to the mount
// point.
void addFolders(const Mount& mount, std::string_view cgroup, bool v2,
                std::vector<CgroupFolder>& folders) {
  std::string_view rest = cgroup;
  // When only part of the hierarchy is mounted, the cgroup's path must lie below that part, which
  // is then cut off. With root "/a", "/a/b" leaves "/b", while "/ab" leaves "b" and is refused, as
  // it merely shares the leading letters.
  if (mount.root != "/") {
    if (!rest.starts_with(mount.root)) return;
    rest.remove_prefix(mount.root.size());
    if (!rest.empty() && rest.front() != '/') return;
  }
  std::string path = mount.point;
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::vector<std::string> chain{path.empty() ? "/" : path};
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = std::min(rest.find('/', at), rest.size());
    if (end > at) {
      path += "/";
      path.append(rest.substr(at, end - at));
      chain.push_back(path);
    }
    at = end + 1;
  }
  // The chain was built from the mount point down and is handed over deepest first: "/x/y" mounted
  // at "/m" gives "/m/x/y", "/m/x", "/m".
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) folders.push_back({*it, v2});
}

std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  // No file read here is longer than a few kilobytes but mountinfo, which
  // is read whole; the cap keeps a strange one from taking much memory.
  constexpr std::size_t kCap = std::size_t{1} << 22;
  text.assign(std::istreambuf_iterator<char>(file), {});
  if (text.size() > kCap) text.resize(kCap);
  return text;
}

}  // namespace

unsigned processorsToUse(unsigned affinity, std::span<const CpuQuota> quotas) {
  // Starts at 1 or more and can only fall from there, so the cast back to unsigned loses nothing.
  std::uint64_t limit = std::max(affinity, 1u);
  for (const CpuQuota& quota : quotas) {
    if (quota.period == 0) continue;
    limit = std::min(limit, std::max<std::uint64_t>(quota.quota / quota.period, 1));
  }
  return static_cast<unsigned>(limit);
}

std::optional<CpuQuota> parseCpuMax(std::string_view text) {
  const std::vector<std::string_view> parts = fields(trimmed(text));
  if (parts.size() != 2) return std::nullopt;
  const auto quota = positiveNumber(parts[0]);
  const auto period = positiveNumber(parts[1]);
  if (!quota || !period) return std::nullopt;
  return CpuQuota{*quota, *period};
}

std::optional<CpuQuota> parseCfsQuota(std::string_view quota, std::string_view period) {
  const auto q = positiveNumber(trimmed(quota));
  const auto p = positiveNumber(trimmed(period));
  if (!q || !p) return std::nullopt;
  return CpuQuota{*q, *p};
}

std::vector<CgroupFolder> cgroupCpuFolders(std::string_view procSelfCgroup,
                                           std::string_view procSelfMountinfo) {
  std::vector<CgroupFolder> folders;
  for (const std::string_view line : lines(procSelfCgroup)) {
    // "ID:CONTROLLERS:PATH"; the v2 hierarchy has ID 0 and no controllers.
    const std::size_t first = line.find(':');
    // A missing first colon carries npos on to `second`, so one check covers both. The path is all
    // that follows the second colon and may itself hold colons.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    const bool v2 = id == "0" && controllers.empty();
    if (!v2 && !listHas(controllers, "cpu")) continue;
    if (const auto mount = cgroupMount(procSelfMountinfo, v2)) {
      addFolders(*mount, path, v2, folders);
    }
  }
  return folders;
}

unsigned readProcessorLimit(unsigned affinity, const std::string& root) {
  // Folder paths begin with a slash, so a root of "/" becomes empty here and the joined paths get
  // no double slash.
  const std::string base = root.ends_with('/') ? root.substr(0, root.size() - 1) : root;
  const auto cgroup = readSmallFile(base + "/proc/self/cgroup");
  const auto mountinfo = readSmallFile(base + "/proc/self/mountinfo");
  std::vector<CpuQuota> quotas;
  if (cgroup && mountinfo) {
    // A group is also bound by the quotas of those above it, so every level is read and the
    // smallest quota decides.
    for (const CgroupFolder& folder : cgroupCpuFolders(*cgroup, *mountinfo)) {
      const std::string at = base + folder.path;
      std::optional<CpuQuota> quota;
      if (folder.v2) {
        if (const auto text = readSmallFile(at + "/cpu.max")) quota = parseCpuMax(*text);
      } else {
        const auto q = readSmallFile(at + "/cpu.cfs_quota_us");
        const auto p = readSmallFile(at + "/cpu.cfs_period_us");
        if (q && p) quota = parseCfsQuota(*q, *p);
      }
      if (quota) quotas.push_back(*quota);
    }
  }
  return processorsToUse(affinity, quotas);
}

unsigned affinityProcessorCount() {
  // A mask large enough for the processors the system has; CPU_SETSIZE
  // (1024) covers all but the largest machines, which get a larger one.
  const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
  std::size_t processors =
      configured > CPU_SETSIZE ? static_cast<std::size_t>(configured) : std::size_t{CPU_SETSIZE};
  // The kernel answers EINVAL when the mask is too small for it, so the size doubles, 1024 to 2048
  // and on, up to 2^20. Any other error, or a failed allocation, leaves the loop for the online
  // count.
  for (; processors <= std::size_t{1} << 20; processors *= 2) {
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> mask(
        CPU_ALLOC(processors), [](cpu_set_t* set) { CPU_FREE(set); });
    if (!mask) break;
    CPU_ZERO_S(size, mask.get());
    if (::sched_getaffinity(0, size, mask.get()) == 0) {
      const int count = CPU_COUNT_S(size, mask.get());
      if (count > 0) return static_cast<unsigned>(count);
      break;
    }
    if (errno != EINVAL) break;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace keldorscan
