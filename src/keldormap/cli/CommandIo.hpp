#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/OrderedJobs.hpp"
#include "keldormap/info/Sha256Digest.hpp"

namespace keldorscan::keldormap {

// Where a command writes: the file named by -o, the name the command
// gives it (beside a map), or standard output; the platform's
// createOutputFile decides how each is written and replaced.
class CommandOutput {
 public:
  // Opens the output, or fails: bad usage for an empty -o, or the output
  // that cannot be made. Without -o the output is `defaultName`, a name the
  // user did not give, or standard output when that is empty; -o - is
  // standard output.
  Expected<> open(const Invocation& invocation, const std::string& defaultName = {});
  Output& output() { return file_ ? *file_ : *standardOutput_; }
  // Whether the output is a terminal, by whatever name it was reached.
  bool isTerminal() const { return file_ ? file_->isTerminal() : standardOutput_->isTerminal(); }
  // Ends the output, or fails: it could not be written (with no text where
  // a pipe's reader has gone).
  Expected<> commit();

 private:
  std::string name_;  // of the output file; empty for standard output
  std::unique_ptr<Output> file_;
  Output* standardOutput_ = nullptr;
};

// The status of a map read to its end with `facts`: sound, with problems,
// or trouble when a read of it failed.
int mapStatus(const MapFacts& facts);

// The error line of the map `path` that cannot be read: "keldormap: PATH:
// ERROR", or without the path when it is empty (an empty name, which the
// error describes).
std::string mapErrorLine(std::string_view path, std::string_view error);

// "3 problems": how the error output counts a map's problems.
std::string problemCount(std::uint64_t problems);

// The map a command operand names: "-" is standard input.
Expected<OpenedMap> openMapOperand(ToolPlatform& platform, const std::string& operand);

// A map a command reads: a path as named or found, with the reason it could
// not be walked where that is known already. Its `name` does not depend on
// how the operand was spelled: the path below the folder operand it was
// found under ("north/forest.pud" for "archive/north/forest.pud" found under
// "archive", "./archive/" or "/home/me/archive"), or the file name of a map
// named as an operand or in a list ("forest.pud" for "/home/me/forest.pud").
struct MapInput {
  std::string path;
  std::optional<std::string> error;
  bool standardInput = false;  // the operand "-"; a listed "-" names a file
  std::string name;
};

// The file name of `path`, its last step: "forest.pud" for "a/b/forest.pud",
// "archive" for "/home/me/archive/"; the path itself where it is all
// slashes.
std::string lastPathStep(std::string_view path);

Expected<OpenedMap> openMapInput(ToolPlatform& platform, const MapInput& input);

// The name a command with one output writes under: its -o, or "-" for
// standard output.
std::string outputName(const Invocation& invocation);

// Refuses a run that would write into a file it reads, before anything is
// read: nothing when none of `outputs` (the names the command writes
// under, "-" for standard output) is a file that one of `inputs` or of the
// command line's lists of paths also is, by any name (standard input too);
// otherwise the bad usage that names both. Only an output that is a regular
// file already counts: a new file, a pipe or a terminal holds nothing to
// lose.
Expected<> refuseWritingIntoInputs(const Invocation& invocation, std::span<const MapInput> inputs,
                                   std::span<const std::string> outputs);

// A map a job reads: open, with its decoder, which gives the digest of its
// bytes too.
struct MapReading {
  OpenedMap map;
  std::optional<Sha256Digest> digest;
  std::optional<MapDecoder> decoder;
};

// Fills `reading` in place: its decoder reads through its open file, and
// it makes the digest of its bytes as it reads them, unless `digest` is
// false. Fails, leaving no decoder, when the map could not be walked or
// opened, or memory ran out for it (kOutOfMemory), with the reason alone
// (the map's "error" in JSON), which the caller names the path before on
// a line.
Expected<> openMapReading(ToolPlatform& platform, bool digest, const MapInput& input,
                          MapReading& reading);

// The operands, then the paths of the lists (--files-from, --files0-from),
// as maps: with `recursive`, directories walked for files named *.pud in
// any case, the files of each in byte order of their paths, symbolic links
// followed with -L (a loop is a path that cannot be walked), or passed over
// and, with --verbose, counted on the error output. The failure of a list
// that could not be read.
// `skipped`: folders that a walk does not enter.
Expected<std::vector<MapInput>> collectMapInputs(const Invocation& invocation, bool recursive,
                                                 std::span<const FileIdentity> skipped = {});

// The maps read at a time as -j N gives them, 1 to 1024; 0 when it is not
// given. The bad usage of another -j.
Expected<unsigned> jobsOption(const Invocation& invocation);

// The maps to read at a time of `maps`: `jobs` of jobsOption when given;
// else the processors the run may keep busy (ToolPlatform::processorCount),
// which are not looked for when there is one map.
unsigned jobsFor(const Invocation& invocation, unsigned jobs, std::size_t maps);

}  // namespace keldorscan::keldormap
