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
    OptionEntry{"allow-problems", 0, "", "write a map that has problems (they are still told)"},
};

// Each of `lines` after the document's name; a line's own lines after the
// first (a syntax fault's line of the document and its caret) as they are.
void tellLines(Invocation& invocation, const std::string& shown, const BuildFaults& lines,
               std::string_view what) {
  for (const std::string& line : lines.kept) {
    const std::size_t end = line.find('\n');
    invocation.error(shown + ": " + printableText(line.substr(0, end)));
    // (Each line made printable on its own, its line end kept.)
    for (std::size_t at = end; at != std::string::npos && at + 1 < line.size();) {
      const std::size_t next = line.find('\n', at + 1);
      invocation.platform.writeError(printableText(line.substr(at + 1, next - at - 1)) + "\n");
      at = next;
    }
  }
  if (lines.count > lines.kept.size()) {
    invocation.error(shown + ": " + std::to_string(lines.count) + " " + std::string(what) +
                     ", the first " + std::to_string(lines.kept.size()) + " shown");
  }
}

int runBuild(Invocation& invocation) {
  TextCommandFiles files;
  if (Expected<> opened = openTextCommandFiles(
          invocation, "build reads one document: give one DOC, or - for standard input", files);
      !opened) {
    return invocation.giveUp(opened.error());
  }
  CommandOutput& output = files.output;
  // A map is binary: on a terminal, by whatever name, it would show as
  // noise and could hold escape sequences.
  if (output.isTerminal()) {
    return invocation.usageError(
        "a map is not written to a terminal: name a file with -o, or redirect standard output");
  }

  BuildReport report;
  BuildOptions options;
  options.allowProblems = invocation.arguments.has("allow-problems");
  options.scratch = &invocation.platform.sortStorage();
  const std::string shown = printableText(files.path);
  const Expected<> built =
      buildMap(*files.input.file, shown, files.input.size, output.output(), report, options);
  files.input.file->close();
  // Nothing is written but a whole map: on a failure but the output's own,
  // the output is dropped uncommitted.
  if (built) {
    // With --allow-problems; --quiet leaves them out.
    if (invocation.shows(kExitProblems)) tellLines(invocation, shown, report.problems, "problems");
  } else if (!built.error().text.empty()) {
    tellLines(invocation, shown, report.problems, "problems");
    return invocation.giveUp(built.error());
  } else if (report.faults.count > 0) {
    tellLines(invocation, shown, report.faults, "faults");
    return kExitTrouble;
  }
  // A failed write is told by the commit.
  if (Expected<> committed = output.commit(); !committed) {
    return invocation.giveUp(committed.error());
  }
  if (!built) return kExitTrouble;
  // Written with --allow-problems: a map with problems, as dump of a
  // damaged map, is every command's status 1.
  return report.problems.count > 0 ? kExitProblems : kExitSound;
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
        "place, status 2 and no map. The map is judged as info judges a map: one\n"
        "with problems (a tile row short, rows x columns unlike the tiles, a unit\n"
        "off the map, a payload short, ...) gets a line per problem with its place,\n"
        "status 2 and no map, unless --allow-problems. DOC - is standard input.\n"
        "The map goes to standard output, never to a terminal, or to -o MAP.\n",
    .options = kBuildOptions,
    .run = runBuild,
    .exitStatus =
        "Exit status: 0 when the map was written and has no problem; 1 when a map\n"
        "with problems was written (--allow-problems); 2 for trouble: bad usage, a\n"
        "document that is not valid or cannot be opened or read, a map that would\n"
        "have problems (without --allow-problems), a map that cannot be written.\n",
};

}  // namespace keldorscan::keldormap
