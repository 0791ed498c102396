#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keldorscan {

// What a run recorded of a file it wrote into a site, to know it again: a
// file of the earlier site is reused only while it is still the same file
// (its inode), of the same size, and unchanged since (its change time, which
// every write, truncation, link or change of mode sets, and no user can set
// back).
struct FileRecord {
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t changedSeconds = 0;
  std::uint32_t changedNanoseconds = 0;

  bool operator==(const FileRecord&) const = default;
};

// One line of a site marker's list: a folder as "name/", a file as its name
// and, after a tab, its record ("inode size seconds.nanoseconds"); '\', a
// tab and a line end within a name as "\\", "\t" and "\n". A line of a
// version that kept no records is a file's name alone.
void appendMarkerLine(std::string& text, std::string_view name,
                      const std::optional<FileRecord>& record);

struct MarkerLine {
  std::string name;
  std::optional<FileRecord> record;  // none for a folder, or a name alone
};
// A line of the list without its line end; empty when it is not one that
// appendMarkerLine writes.
std::optional<MarkerLine> parseMarkerLine(std::string_view line);

// The longest line a run writes: a name of PATH_MAX bytes, each escaped,
// and its record.
inline constexpr std::size_t kMaxMarkerLine = 2 * 4096 + 64;

}  // namespace keldorscan
