/*
 * Gathers map paths from the lists that the two list options name, and answers questions about the
 * arguments before any list is read. Reading takes each list option in turn, splits its bytes at
 * newlines or NULs, and appends the entries to the caller's vector. The questions look only at
 * operands and option values, so they read no input.
 */
#include "keldormap/cli/PathLists.hpp"

#include <algorithm>

namespace keldorscan::keldormap {

namespace {

// A list is held whole before the first map is read: one that never ends
// must not take all the memory there is first. A million paths of 250 bytes
// fit in it.
constexpr std::size_t kMostListBytes = std::size_t{256} << 20;

bool isListOption(std::string_view name) {
  return name == kFilesFromOption.longName || name == kFiles0FromOption.longName;
}

}  // namespace

// An `end` closes an entry rather than separating two: "a\n\nb\n" gives "a", "" and "b", with no
// empty entry after the last newline. Empty entries in between are kept, so that an index still
// matches its line.
std::vector<std::string> splitPathList(std::string_view bytes, char end) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // Without a further `end`, find gives npos and the minimum cuts it to the size, so an unended
    // last entry counts too.
    const std::size_t stop = std::min(bytes.find(end, start), bytes.size());
    paths.emplace_back(bytes.substr(start, stop - start));
    start = stop + 1;
  }
  return paths;
}

bool namesMaps(const ParsedArguments& arguments) {
  return !arguments.operands().empty() || arguments.has(kFilesFromOption.longName) ||
         arguments.has(kFiles0FromOption.longName);
}

std::size_t standardInputReads(const ParsedArguments& arguments) {
  const auto& operands = arguments.operands();
  std::size_t reads = static_cast<std::size_t>(std::count(operands.begin(), operands.end(), "-"));
  for (const auto& [name, value] : arguments.options()) {
    if (isListOption(name) && value == "-") ++reads;
  }
  return reads;
}

std::vector<std::string> pathListNames(const ParsedArguments& arguments) {
  std::vector<std::string> names;
  for (const auto& [name, value] : arguments.options()) {
    if (isListOption(name)) names.push_back(value);
  }
  return names;
}

// Appends to `paths`; on failure, the entries of the lists before stay there.
Expected<> readPathLists(const Invocation& invocation, std::vector<GivenPath>& paths) {
  for (const auto& [name, value] : invocation.arguments.options()) {
    if (!isListOption(name)) continue;
    // "--files-from lines.txt", "--files0-from - (standard input)"
    std::string list = "--";
    list.append(name).append(" ").append(value == "-" ? "- (standard input)"
                                                      : printableText(value));
    Expected<std::string> read = invocation.platform.readPathList(value, kMostListBytes);
    if (!read) return failWith("--" + std::string(name) + " " + read.error().text);
    const std::string& bytes = *read;
    if (bytes.size() > kMostListBytes) {
      return failWith("--" + std::string(name) + " " +
                      (value == "-" ? std::string("standard input") : value) +
                      ": longer than 256 MiB, which no list of maps needs: give its maps in more "
                      "runs");
    }
    const bool nulEnded = name == kFiles0FromOption.longName;
    std::vector<std::string> listed = splitPathList(bytes, nulEnded ? '\0' : '\n');
    for (std::size_t i = 0; i < listed.size(); ++i) {
      std::string place;
      if (listed[i].empty()) {
        place = nulEnded ? "name " : "line ";
        place.append(std::to_string(i + 1)).append(" of ").append(list);
      }
      paths.push_back({std::move(listed[i]), std::move(place)});
    }
  }
  return {};
}

}  // namespace keldorscan::keldormap
