/*
 * Runs the info command: it turns the command line into an output form, gathers the maps, and
 * writes one JSON object or table row for each through the job runner. Control enters by the
 * command entry's run function, which settles usage, inputs and output before a job starts. The
 * jobs share two things that live in that function: the form, which refers to the field choice and
 * the column list, and the run status, into which each job puts its map's status. The output is
 * committed after the jobs, and a failed write is told there.
 */
#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/cli/OrderedJobs.hpp"
#include "keldormap/cli/PathLists.hpp"
#include "keldormap/cli/ProblemLine.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "keldormap/info/Sha256Digest.hpp"

namespace keldorscan::keldormap {

namespace {

// An entry with a value name, such as "N" or "FILE", is read with its value; one with an empty
// name is a flag, tested by its presence alone. A 0 in the second place means the option has no
// short letter.
constexpr std::array kInfoOptions{
    OptionEntry{"recursive", 'r', "", "walk directories for files named *.pud, in any case"},
    kFollowOption,
    kVerboseOption,
    OptionEntry{"jobs", 'j', "N", "read N maps at a time (default: the usable processors)"},
    OptionEntry{"output", 'o', "FILE", "write to FILE, which is replaced only when complete"},
    OptionEntry{"pretty", 0, "", "indent each object (default for one map on a terminal)"},
    OptionEntry{"compact", 0, "", "one object a line: JSON Lines (the default otherwise)"},
    OptionEntry{"summary", 0, "", "leave out each map's units and sections"},
    OptionEntry{"fields", 0, "LIST", "only these members, by name: path,sha256,size.rows"},
    OptionEntry{"format", 0, "FORMAT", "json (the default), or csv or tsv: a row a map"},
    kFilesFromOption,
    kFiles0FromOption,
};

// Bytes a map's output may hold while an earlier map is still being written.
constexpr std::size_t kHoldLimit = std::size_t{1} << 20;

// One map: its object, and a line on the error output when it could not be
// read whole; its status. Memory running out for the map gives it an object
// that says so, and the other maps go on.
int reportMap(const Invocation& invocation, bool digest, const MapInput& input,
              const InfoForm& form, MapContent content, JobOutput& out) {
  // Used for the error lines only; the object gets the path as it was given.
  const std::string shown = printableText(input.path);
  // Ends a map that could not be opened: the error object or row keeps its place in the output,
  // and the same error goes to the error output.
  const auto unreadable = [&](std::string_view error) {
    writeInfoError(out, input.path, error, form);
    out.errorLine(mapErrorLine(input.path, error));
    return kExitTrouble;
  };
  MapReading reading;
  if (Expected<> opened = openMapReading(invocation.platform, digest, input, reading); !opened) {
    return unreadable(opened.error().text);
  }
  const OpenedMap& map = reading.map;
  std::optional<MapDecoder>& decoder = reading.decoder;
  // Starts as a failure because Expected needs some state before the try block. It is either
  // assigned there or the function returns from the handler, so this first value is not read.
  Expected<MapFacts> written = failWith({});
  std::optional<MapProblem> first;
  try {
    // Memory running out is thrown on to here after the writer has put out the object's end, so
    // the handler below writes nothing more to the output. `first` stays empty when the pass kept
    // no problem.
    written = writeInfoObject(out, input.path, *decoder, form, content, &first);
  } catch (const std::bad_alloc&) {
    // The object has ended with the error.
    out.errorLine("keldormap: " + shown + ": " + std::string(kOutOfMemory));
    return kExitTrouble;
  }
  // The file stays open until here because writing the object can run the decoder again, for a
  // list longer than the first pass keeps.
  map.file->close();
  // A failed output is told once, by the command.
  if (!written) return kExitTrouble;
  // Asked after the writing, so that a change found by a later pass counts like one found by the
  // first. It comes before the map's status, so the error line names the change and not a count of
  // problems.
  if (decoder->fileChanged()) {
    if (invocation.shows(kExitProblems)) {
      out.errorLine("keldormap: " + shown + ": " + std::string(kFileChanged));
    }
    return kExitProblems;
  }
  const MapFacts& facts = *written;
  const int status = mapStatus(facts);
  if (status != kExitSound && invocation.shows(status)) {
    // The full line needs the first problem itself; without it only the number of problems can be
    // told.
    out.errorLine("keldormap: " + shown + ": " +
                  (first ? problemLine(facts.problems, *first) : problemCount(facts.problems)));
  }
  return status;
}

// The fields and the format of the command line, into `form` (which then
// refers to `choice` and `columns`), or their bad usage.
Expected<> chooseForm(const Invocation& invocation, std::optional<FieldChoice>& choice,
                      std::vector<FieldName>& columns, InfoForm& form) {
  const ParsedArguments& arguments = invocation.arguments;
  const std::string format = arguments.value("format").value_or("json");
  if (format != "json" && format != "csv" && format != "tsv") {
    return badUsage("--format is json, csv or tsv, not '" + printableText(format) + "'");
  }
  form.table = format != "json";
  // For JSON this falls to kCsv too, which does no harm, since the table format is used only when
  // `table` is set.
  form.tableFormat = format == "tsv" ? TableFormat::kTsv : TableFormat::kCsv;
  if (form.table && (arguments.has("pretty") || arguments.has("compact"))) {
    return badUsage("--pretty and --compact lay out JSON, not a table of --format " + format);
  }
  if (const std::optional<std::string> list = arguments.value("fields")) {
    Expected<FieldChoice> parsed = FieldChoice::parse(*list);
    if (!parsed) return badUsage(printableText(parsed.error().text));
    choice = std::move(*parsed);
    // Points into the caller's `choice`, which must therefore stay alive and unassigned for as
    // long as the form is used.
    form.fields = &*choice;
  }
  // A summary lists no units nor sections: a member of them would never
  // be written.
  if (choice && arguments.has("summary") && !form.table) {
    for (const std::string& name : choice->names()) {
      for (const std::string_view list : {"units", "sections"}) {
        // The dot keeps names that merely begin alike apart: for "units", of 5 characters, name[5]
        // must be '.', so "units.x" is refused here and "unitsx" is not. The index is in range,
        // since an equal name is already caught by the first test.
        if (name == list || (name.starts_with(list) && name[list.size()] == '.')) {
          return badUsage("--fields: " + printableText(name) + " is in the listing of " +
                          std::string(list) + ", which --summary leaves out");
        }
      }
    }
  }
  // The columns serve tables only, so a JSON form is complete here.
  if (!form.table) return {};
  columns = (choice ? *choice : FieldChoice::tableDefault()).columns();
  for (const std::string_view list : {"units", "sections"}) {
    // Only a --fields list is tested; the default columns are taken as they are.
    if (choice && choice->touches(list)) {
      return badUsage("--fields: a table has a row a map, and a map's " + std::string(list) +
                      " are a list too long for it: write JSON");
    }
  }
  // As an object keeps its error whatever the fields, a row does.
  if (std::none_of(columns.begin(), columns.end(),
                   [](const FieldName& column) { return column.name == "error"; })) {
    columns.push_back({"error", false});
  }
  // Set after the error column is added: adding to the vector can move its elements, and the form
  // refers to them.
  form.columns = columns;
  return {};
}

// The order matters: usage errors are found before the maps are gathered, and the output is opened
// only once the inputs are known not to be written over.
int runInfo(Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  if (!namesMaps(arguments)) {
    return invocation.usageError("no map named: give a PATH, or - for standard input");
  }
  if (standardInputReads(arguments) > 1) {
    return invocation.usageError("standard input (-) can be read only once");
  }
  const Expected<unsigned> jobs = jobsOption(invocation);
  if (!jobs) return invocation.giveUp(jobs.error());
  // Declared here, beside the form, because the form refers to both until the last job has ended.
  std::optional<FieldChoice> choice;
  std::vector<FieldName> columns;
  InfoForm form;
  if (Expected<> chosen = chooseForm(invocation, choice, columns, form); !chosen) {
    return invocation.giveUp(chosen.error());
  }

  const Expected<std::vector<MapInput>> collected =
      collectMapInputs(invocation, arguments.has("recursive"));
  if (!collected) return invocation.giveUp(collected.error());
  const std::vector<MapInput>& inputs = *collected;
  // Must come before the output is opened, or a map named as its own output could be touched
  // first.
  if (Expected<> kept =
          refuseWritingIntoInputs(invocation, inputs, std::array{outputName(invocation)});
      !kept) {
    return invocation.giveUp(kept.error());
  }
  CommandOutput output;
  if (Expected<> opened = output.open(invocation); !opened) {
    return invocation.giveUp(opened.error());
  }

  // --pretty or --compact (the two together are refused as usage); without
  // them, one map on a terminal is indented for a person.
  std::optional<JsonLayout> layout;
  for (const std::string_view name : arguments.given()) {
    if (name == "pretty") layout = JsonLayout::kIndented;
    if (name == "compact") layout = JsonLayout::kLine;
  }
  if (!layout) {
    // Two maps on a terminal, or one map sent to a file, get one object a line.
    layout = inputs.size() == 1 && output.isTerminal() ? JsonLayout::kIndented : JsonLayout::kLine;
  }
  form.layout = *layout;

  // Units and sections that no chosen field holds are not listed at all.
  const bool listsChosen = !choice || choice->touches("units") || choice->touches("sections");
  // With --fields path,sha256 neither list is touched, so the content is a summary and the
  // decoder's pass gives only problems, as with --summary.
  const MapContent content =
      arguments.has("summary") || !listsChosen ? MapContent::kSummary : MapContent::kFull;
  // Written before the jobs start, so it stands ahead of the rows. If that fails, the commit is
  // asked for the error to tell; where it has none, the run still ends in trouble.
  if (form.table && !output.output().write(infoTableHeader(form))) {
    const Expected<> committed = output.commit();
    return committed ? kExitTrouble : invocation.giveUp(committed.error());
  }
  // No digest is made when the fields leave it out.
  const bool digest =
      form.table ? std::any_of(columns.begin(), columns.end(),
                               [](const FieldName& column) { return column.name == "sha256"; })
                 : !choice || choice->whole("sha256");
  RunStatus status;
  const JobSinks sinks{
      .output = output.output(),
      .errors = [&](std::string_view text) { invocation.platform.writeError(text); },
      .jobFailed = [&] { status.meet(kExitTrouble); }};
  // The lambda holds references to this function's locals, which stay valid because the runner's
  // result is awaited here.
  const bool written =
      runJobsInOrder(inputs.size(), jobsFor(invocation, *jobs, inputs.size()), sinks, kHoldLimit,
                     [&](std::size_t job, JobOutput& out) {
                       status.meet(reportMap(invocation, digest, inputs[job], form, content, out));
                     });
  // A failed write is told by the commit, which then leaves an old file.
  if (Expected<> committed = output.commit(); !committed) {
    return invocation.giveUp(committed.error());
  }
  // Reached when the commit reported no error although the jobs' output was not all written: the
  // maps' own statuses must not hide that.
  if (!written) return kExitTrouble;
  return status.status();
}

}  // namespace

// runInfo is local to this file, so other code reaches it through `run`. The help text restates
// rules coded above (the formats, the error column, what --fields keeps), so a change to one needs
// the other changed too.
const CommandEntry kInfoCommand{
    .name = "info",
    .operands = "[OPTIONS] PATH...",
    .summary = "write what each map holds as JSON",
    .description =
        "Writes one JSON object per map, in the order the maps are named (files\n"
        "found under a directory in byte order of their paths), whatever -j is:\n"
        "its size and SHA-256, header, players, units, totals, sections and the\n"
        "problems found, each with a stable code. A map that cannot be opened gets\n"
        "\"modified\": null, \"complete\": false and one problem, file-unopenable,\n"
        "beside its \"error\": every object holds \"path\", \"complete\" and\n"
        "\"problems\". PATH - is standard input. The schema is\n"
        "keldormap-info.schema.json.\n"
        "\n"
        "--fields LIST keeps the members named, by the object's keys, comma-\n"
        "separated; a member of an object or of a list's entries by a dotted name\n"
        "(size.rows, tileset.name, players.race.name); \"error\" is always kept.\n"
        "--format csv or tsv writes a header row, then a row a map: the --fields\n"
        "in their order (an object by its members), by default every member\n"
        "outside a list and problems.code; error last, always. A list's values\n"
        "are joined by ';'.\n"
        "CSV quotes a cell as RFC 4180 has it, with CR LF line ends; TSV writes a\n"
        "tab, line end or backslash in a cell as \\t, \\n (\\r) and \\\\.\n",
    .options = kInfoOptions,
    .run = runInfo,
};

}  // namespace keldorscan::keldormap
