/*
 * Carries out the dump command, from opened files to exit status. runDump opens the input and
 * output together, settles layout and value style from the arguments, and has dumpMapDocument
 * write the document and count the map's problems. The output is committed only after that, so an
 * error told before the commit leaves it uncommitted. kDumpCommand joins the options, the help
 * text and runDump into one entry.
 */
#include <array>
#include <optional>
#include <string>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/text/MapDump.hpp"
#include "keldormap/text/TextCommandIo.hpp"

namespace keldorscan::keldormap {

namespace {

// runDump looks options up by these long names, so a name changed here alone would leave its
// option accepted but without effect.
constexpr std::array kDumpOptions{
    OptionEntry{"output", 'o', "FILE", "write to FILE, which is replaced only when complete"},
    OptionEntry{"pretty", 0, "", "one entry, tile row or unit a line (on a terminal)"},
    OptionEntry{"compact", 0, "", "the document on one line (default otherwise)"},
    OptionEntry{"codes", 0, "", "codes in place of names, values in place of amounts"},
};

int runDump(Invocation& invocation) {
  TextCommandFiles files;
  if (Expected<> opened = openTextCommandFiles(
          invocation, "dump writes one map: give one MAP, or - for standard input", files);
      !opened) {
    return invocation.giveUp(opened.error());
  }
  const ParsedArguments& arguments = invocation.arguments;
  CommandOutput& output = files.output;

  // --pretty or --compact (the two together are refused as usage).
  std::optional<DocumentLayout> layout;
  for (const std::string_view name : arguments.given()) {
    if (name == "pretty") layout = DocumentLayout::kIndented;
    if (name == "compact") layout = DocumentLayout::kLine;
  }
  // With neither option given, a terminal gets the indented layout and a pipe or file gets one
  // line.
  if (!layout) layout = output.isTerminal() ? DocumentLayout::kIndented : DocumentLayout::kLine;

  std::uint64_t problems = 0;
  const document::DocumentValues values =
      arguments.has("codes") ? document::DocumentValues::kCodes : document::DocumentValues::kNames;
  // The terminal flag is passed apart from the layout, so it stays true for --compact on a
  // terminal.
  const Expected<> dumped =
      dumpMapDocument(*files.input.file, printableText(files.path), files.input.size,
                      output.output(), *layout, output.isTerminal(), &problems, values);
  files.input.file->close();
  // An error with empty text goes on to the commit, which tells why the output failed.
  if (!dumped && !dumped.error().text.empty()) {
    // The output is dropped: a document without all of the map's bytes
    // would build another map.
    return invocation.giveUp(dumped.error());
  }
  // A failed write is told by the commit.
  if (Expected<> committed = output.commit(); !committed) {
    return invocation.giveUp(committed.error());
  }
  // Keeps a failed dump from reaching the problem count, where a count of 0 would return
  // kExitSound.
  if (!dumped) return kExitTrouble;
  if (problems == 0) return kExitSound;
  // This decides only whether the message is shown; the status is kExitProblems either way.
  if (invocation.shows(kExitProblems)) {
    invocation.error(printableText(files.path) + ": " + problemCount(problems) +
                     ", in the document as they are in the map");
  }
  return kExitProblems;
}

}  // namespace

// The exit statuses in the help text have to stay in step with what runDump returns.
const CommandEntry kDumpCommand{
    .name = "dump",
    .operands = "[OPTIONS] MAP",
    .summary = "write a map as an editable JSON document, every byte of it",
    .description =
        "Writes the map document of MAP, any file: a JSON object whose \"sections\"\n"
        "list what the file holds in file order, each known section's payload as\n"
        "named fields, any other bytes as hexadecimal. keldormap build makes the\n"
        "same file from it, byte for byte. A tileset, race, controller, AI or unit\n"
        "type is written by its name, as info gives it, and a gold mine's or oil\n"
        "patch's value as its amount; --codes writes codes and values. MAP - is\n"
        "standard input. The schema is keldormap-map.schema.json.\n",
    .options = kDumpOptions,
    .run = runDump,
    .exitStatus =
        "Exit status: 0 when the document holds the whole file and the map has no\n"
        "problem; 1 when it holds the whole file of a map that has problems; 2 for\n"
        "trouble: bad usage, a file that cannot be opened or read to its end, an\n"
        "output that cannot be written.\n",
};

}  // namespace keldorscan::keldormap
