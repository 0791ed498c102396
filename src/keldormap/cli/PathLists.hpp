#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keldormap/cli/Command.hpp"

namespace keldorscan::keldormap {

// Lists of paths to read after the operands, as du and wc take them: one
// path a line, or each ended by a NUL (for names that hold line ends).
inline constexpr OptionEntry kFilesFromOption{"files-from", 0, "FILE",
                                              "read more paths from FILE, one a line (- for "
                                              "stdin)"};
inline constexpr OptionEntry kFiles0FromOption{"files0-from", 0, "FILE",
                                               "read more paths from FILE, each ended by a NUL"};

// How -r walks: symbolic links followed, as find -L follows them, or passed
// over and, with --verbose, counted.
inline constexpr OptionEntry kFollowOption{"follow", 'L', "",
                                           "with -r, follow symbolic links, as find -L does"};
inline constexpr OptionEntry kVerboseOption{"verbose", 0, "",
                                            "say how many symbolic links -r passed over"};

// The paths of a list: its bytes cut at each `end`; the last path needs no
// `end` after it. Every path is kept as it is, an empty one too.
//
//   splitPathList("a\n\nb c\n", '\n') == {"a", "", "b c"}
std::vector<std::string> splitPathList(std::string_view bytes, char end);

// Whether the command line names a map: an operand or a list of paths.
bool namesMaps(const ParsedArguments& arguments);

// How many times standard input is to be read: operands "-" and lists read
// from "-".
std::size_t standardInputReads(const ParsedArguments& arguments);

// The names of the lists given (- for standard input), in the order the
// options came.
std::vector<std::string> pathListNames(const ParsedArguments& arguments);

// A path as the command line or a list gives it, and, for an empty one,
// where it stands: "line 3 of --files-from lines.txt".
struct GivenPath {
  std::string path;
  std::string place;  // only for an empty path
};

// The paths of every list given, in the order the options came; or the
// failure, naming the option, of a list that could not be read.
Expected<> readPathLists(const Invocation& invocation, std::vector<GivenPath>& paths);

}  // namespace keldorscan::keldormap
