#include <array>
#include <optional>
#include <string>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/text/MapBuild.hpp"
#include "keldormap/text/TextCommandIo.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr std::array kBuildOptions{
    OptionEntry{"output", 'o', "MAP", "write to MAP, which is replaced only when complete"},
};

int runBuild(Invocation& invocation) {
  TextCommandFiles files;
  if (const int status = openTextCommandFiles(
          invocation, "build reads one document: give one DOC, or - for standard input", files);
      status != kExitSound) {
    return status;
  }
  CommandOutput& output = files.output;
  // A map is binary: on a terminal, by whatever name, it would show as
  // noise and could hold escape sequences.
  if (output.isTerminal()) {
    return invocation.usageError(
        "a map is not written to a terminal: name a file with -o, or redirect standard output");
  }

  BuildFaults faults;
  const BuildOutcome outcome =
      buildMap(*files.input.file, files.input.size, output.output(), faults);
  files.input.file->close();
  const std::string shown = printableText(files.path);
  switch (outcome) {
    case BuildOutcome::kWritten:
      break;
    case BuildOutcome::kInvalid:
      // Nothing was written: the output is dropped uncommitted.
      for (const std::string& fault : faults.kept)
        invocation.error(shown + ": " + printableText(fault));
      if (faults.count > faults.kept.size()) {
        invocation.error(shown + ": " + std::to_string(faults.count) + " faults, the first " +
                         std::to_string(faults.kept.size()) + " shown");
      }
      return kExitUsage;
    case BuildOutcome::kChanged:
      invocation.error(shown + ": the document changed while it was read: no map written");
      return kExitTrouble;
    case BuildOutcome::kUnreadable:
      invocation.error(shown + ": the document could not be read to its end: no map written");
      return kExitTrouble;
    case BuildOutcome::kOutputFailed:
      break;
  }
  // A failed write is told by the commit.
  if (!output.commit(invocation) || outcome != BuildOutcome::kWritten) return kExitTrouble;
  return kExitSound;
}

}  // namespace

const CommandEntry kBuildCommand{
    .name = "build",
    .operands = "[OPTIONS] DOC",
    .summary = "write the map a JSON map document describes",
    .description =
        "Writes the map file that the map document DOC describes (as keldormap dump\n"
        "writes it, or by hand), computing every section length the document does\n"
        "not state; texts are written in code page 437. A tileset, race,\n"
        "controller, AI or unit type is a name, as info gives it, in any letter\n"
        "case, or a code; a gold mine's or oil patch's \"amount\" stands for its\n"
        "value. A document that is not valid gets one line per fault, with its\n"
        "place, status 2 and no map. DOC - is standard input. The map goes to\n"
        "standard output, never to a terminal, or to -o MAP.\n",
    .options = kBuildOptions,
    .run = runBuild,
    .exitStatus =
        "Exit status: 0 when the map was written; 2 for trouble: bad usage, a\n"
        "document that is not valid or cannot be opened or read, a map that cannot\n"
        "be written.\n",
};

}  // namespace keldorscan::keldormap
