/*
 * Runs the diff command from operands to exit status: both maps are opened, then the output, and
 * only then are the maps decoded into memory, compared and their differences written. The
 * comparison reads the files again, so they stay open until it has returned. Section differences
 * point into the decoded contents, so the array of maps must outlive the differences and not be
 * changed while they are in use. A failure at any step gives kDiffTrouble or ends through the
 * invocation's own error calls; otherwise the status says whether a difference was found.
 */
#include <array>
#include <new>
#include <string>
#include <utility>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/cli/ProblemLine.hpp"
#include "keldormap/diff/DiffOutput.hpp"
#include "keldormap/diff/MapComparison.hpp"
#include "keldormap/info/InfoJson.hpp"

namespace keldorscan::keldormap {

namespace {

// diff's statuses, as diff and cmp have them: 0 and 2 are keldormap's
// kExitSound and kExitTrouble.
constexpr int kDiffSame = kExitSound;
constexpr int kDiffDiffer = 1;
constexpr int kDiffTrouble = kExitTrouble;

constexpr std::array kDiffOptions{
    OptionEntry{"json", 0, "", "an object a difference, one a line: JSON Lines"},
    OptionEntry{"output", 'o', "FILE", "write to FILE, which is replaced only when complete"},
};

// One of the two maps, open, and what diff takes of it.
struct DiffMap {
  // As the command line gave it, "-" included; it goes through printableText wherever it is shown.
  std::string path;
  OpenedMap opened;
  // The section differences hold pointers into its list of unknown sections.
  MapContents contents;
};

int runDiff(Invocation& invocation) {
  const std::vector<std::string>& operands = invocation.arguments.operands();
  if (operands.size() != 2) {
    return invocation.usageError(
        "diff compares two maps: give OLD and NEW, or - for standard input as one of them");
  }
  if (operands[0] == "-" && operands[1] == "-") {
    return invocation.usageError("standard input (-) can be read only once");
  }
  const std::array<MapInput, 2> inputs{MapInput{operands[0], std::nullopt, operands[0] == "-", {}},
                                       MapInput{operands[1], std::nullopt, operands[1] == "-", {}}};
  // Checked before anything is opened, so that an output naming OLD or NEW is turned down while
  // both are still as they were.
  if (Expected<> kept =
          refuseWritingIntoInputs(invocation, inputs, std::array{outputName(invocation)});
      !kept) {
    return invocation.giveUp(kept.error());
  }
  std::array<DiffMap, 2> maps{DiffMap{operands[0], {}, {}}, DiffMap{operands[1], {}, {}}};
  // Both maps are opened before the output, so a map that cannot be opened ends the run with no
  // output begun.
  for (DiffMap& map : maps) {
    Expected<OpenedMap> opened = openMapOperand(invocation.platform, map.path);
    if (!opened) {
      invocation.error(printableText(map.path) + ": " + opened.error().text);
      return kDiffTrouble;
    }
    map.opened = std::move(*opened);
  }
  CommandOutput output;
  if (Expected<> opened = output.open(invocation); !opened) {
    invocation.tell(opened.error());
    return kDiffTrouble;
  }

  // Declared outside the try block because the writing below needs it. The block covers the steps
  // whose memory grows with the maps: their units and tiles, and the lists the comparison makes.
  MapDifferences differences;
  try {
    for (DiffMap& map : maps) {
      Expected<MapContents> contents =
          readMapContents(*map.opened.file, printableText(map.path), map.opened.size);
      if (!contents) {
        // The text already begins with the map's name, which readMapContents puts there, so it is
        // told as it stands.
        invocation.tell(contents.error());
        return kDiffTrouble;
      }
      map.contents = std::move(*contents);
    }
    // BytePair keeps only views of these names, so the strings are held here until compareMaps has
    // returned.
    const std::array<std::string, 2> names{printableText(maps[0].path),
                                           printableText(maps[1].path)};
    // Unknown sections of equal length are read again from both files, and the whole files where
    // nothing else differs and their sizes agree.
    Expected<MapDifferences> compared =
        compareMaps({maps[0].contents, *maps[0].opened.file, names[0]},
                    {maps[1].contents, *maps[1].opened.file, names[1]});
    if (!compared) {
      invocation.tell(compared.error());
      return kDiffTrouble;
    }
    differences = std::move(*compared);
  } catch (const std::bad_alloc&) {
    invocation.error(std::string(kOutOfMemory));
    return kDiffTrouble;
  }
  // The comparison was the last step to read the files; the writing works from the differences and
  // the contents in memory.
  for (DiffMap& map : maps) map.opened.file->close();
  // A damaged map is told as every command tells one; it does not change
  // the status, which says whether the maps differ.
  for (const DiffMap& map : maps) {
    const MapFacts& facts = map.contents.facts;
    if (facts.complete() || !invocation.shows(kExitProblems)) continue;
    invocation.error(printableText(map.path) + ": " +
                     (map.contents.firstProblem
                          ? problemLine(facts.problems, *map.contents.firstProblem)
                          : problemCount(facts.problems)));
  }

  // The result is kept rather than acted on at once: its failure has an empty text, and the commit
  // is what gives the reason.
  const Expected<> written = writeDifferences(
      differences, invocation.arguments.has("json") ? DiffFormat::kJson : DiffFormat::kText,
      output.output(), output.isTerminal());
  // A failed write is told by the commit.
  if (Expected<> committed = output.commit(); !committed) {
    invocation.tell(committed.error());
    return kDiffTrouble;
  }
  if (!written) return kDiffTrouble;
  // Zero stands for equal bytes, not just equal facts: where nothing else differs but the bytes
  // do, compareMaps sets otherBytes, none() is false and the status is 1.
  return differences.none() ? kDiffSame : kDiffDiffer;
}

}  // namespace

// These texts are written by hand, so a change to the matching steps in compareUnits or to the
// statuses above has to be made here too.
const CommandEntry kDiffCommand{
    .name = "diff",
    .operands = "[OPTIONS] OLD NEW",
    .summary = "tell what differs between two maps, by what they mean",
    .description =
        "Writes a line for each difference between the maps OLD and NEW: a header\n"
        "field or a player's field, old and new; a unit moved, changed, removed or\n"
        "added, with its player, type and place; how many tiles differ, and the\n"
        "rows and columns they span; a section of an unknown tag changed, removed\n"
        "or added; and, where nothing else differs but the files do, their sizes.\n"
        "A unit with the same player, type and place but another value or extra\n"
        "byte has changed; with the same player and type at another place it has\n"
        "moved: the first such unit of the old map is matched with the first of\n"
        "the new one, the second with the second. OLD or NEW - is standard input.\n"
        "The schema of --json is keldormap-diff.schema.json.\n",
    .options = kDiffOptions,
    .run = runDiff,
    .exitStatus =
        "Exit status: 0 when the two files are the same, byte for byte; 1 when they\n"
        "differ; 2 when a map could not be opened or read whole, or the output\n"
        "could not be written, and for bad usage.\n",
};

}  // namespace keldorscan::keldormap
