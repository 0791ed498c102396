/*
 * Runs the info command, which writes maps as JSON. The operands become a list of inputs, each
 * input becomes one job, and the jobs' output leaves in list order even when several run at a
 * time. A job writes only to its own JobOutput and reports trouble through one shared atomic flag.
 * One bad map does not stop the others; it only changes the exit code at the end.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <optional>

#include "keldormap/Command.hpp"
#include "keldormap/CommandIo.hpp"
#include "keldormap/Commands.hpp"
#include "keldormap/InfoJson.hpp"
#include "keldormap/OrderedJobs.hpp"

namespace keldorscan {

namespace {

// The long names must match the strings that runInfo and CommandOutput::open look up. A 0 in the
// second field means that the option has no short letter.
constexpr std::array kInfoOptions{
    OptionSpec{"recursive", 'r', "", "walk directories for files named *.pud, in any case"},
    OptionSpec{"jobs", 'j', "N", "read N maps at a time (default: the online processors)"},
    OptionSpec{"output", 'o', "FILE", "write to FILE, which is replaced only when complete"},
    OptionSpec{"pretty", 0, "", "indent each object (the default for one map on a terminal)"},
    OptionSpec{"compact", 0, "", "one object a line: JSON Lines (the default otherwise)"},
};

// Bytes a map's output may hold while an earlier map is still being written.
constexpr std::size_t kHoldLimit = std::size_t{1} << 20;

// A map to report: a path as named or found, with the reason it could not
// be walked where that is known already.
struct InfoInput {
  std::string path;
  std::optional<std::string> error;
};

// Lets the JSON writer, which knows only JsonBytes, write into a job's output. It holds a
// reference, so the JobOutput must outlive it.
class JobBytes final : public JsonBytes {
 public:
  explicit JobBytes(JobOutput& out) : out_(out) {}
  void write(std::span<const char> bytes) override { out_.write(bytes); }

 private:
  JobOutput& out_;
};

// The whole text must be a plain decimal number: "8" gives 8, while "8x" fails because the parse
// stops early, and an empty text, a sign or a leading blank fails at once. Values too large for
// unsigned are caught by the error code, and 0 and 1025 by the range check.
std::optional<unsigned> parseJobs(const std::string& text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0 || jobs > 1024) {
    return std::nullopt;
  }
  return jobs;
}

// The operands as maps: directories walked with -r, their files in byte
// order of their paths.
std::vector<InfoInput> collectInputs(const Invocation& invocation, bool recursive) {
  ToolPlatform& platform = invocation.platform;
  std::vector<InfoInput> inputs;
  for (const std::string& operand : invocation.arguments.operands()) {
    // Anything but a directory under -r passes through unchecked, even a path that does not exist;
    // the failure then shows when reportMap opens it.
    if (operand == "-" || !recursive || platform.pathKind(operand) != PathKind::kDirectory) {
      inputs.push_back({operand, std::nullopt});
      continue;
    }
    std::vector<std::string> files;
    std::vector<WalkFailure> failures;
    platform.findFiles(operand, ".pud", files, failures);
    std::vector<InfoInput> found;
    found.reserve(files.size() + failures.size());
    for (std::string& file : files) found.push_back({std::move(file), std::nullopt});
    // Walk failures are sorted in among the files, so that each is reported at its own path's
    // place in the output. The sort covers this operand only, which keeps the operands themselves
    // in the order given.
    for (WalkFailure& failure : failures) {
      found.push_back({std::move(failure.path), std::move(failure.error)});
    }
    std::sort(found.begin(), found.end(),
              [](const InfoInput& a, const InfoInput& b) { return a.path < b.path; });
    std::move(found.begin(), found.end(), std::back_inserter(inputs));
  }
  return inputs;
}

// One map: its object, and a line on the error output when it could not be
// read whole. False when it could not.
bool reportMap(const Invocation& invocation, const InfoInput& input, JsonLayout layout,
               JobOutput& out) {
  JobBytes bytes(out);
  const std::string shown = printableText(input.path);
  // Each failure is told twice, as a JSON object in the output and as a line on the error output,
  // so a reader of the JSON still finds an entry for this input.
  if (input.error) {
    writeInfoError(bytes, input.path, *input.error, layout);
    out.errorLine("keldormap: " + shown + ": " + *input.error);
    return false;
  }
  OpenedMap map = openMapOperand(invocation.platform, input.path);
  if (!map.file) {
    writeInfoError(bytes, input.path, map.error, layout);
    out.errorLine("keldormap: " + shown + ": " + map.error);
    return false;
  }
  MapDecoder decoder(*map.file, map.size);
  // The decoder reads from the file while the object is being written, so the file may be closed
  // only after this call.
  const MapFacts facts = writeInfoObject(bytes, input.path, decoder, layout);
  map.file->close();
  if (facts.complete()) return true;
  out.errorLine("keldormap: " + shown + ": " + problemCount(facts.problems) +
                " (see \"problems\")");
  return false;
}

int runInfo(Invocation& invocation) {
  const ParsedArguments& arguments = invocation.arguments;
  if (arguments.operands().empty()) {
    return invocation.usageError("no map named: give a PATH, or - for standard input");
  }
  // Two jobs reading the same stream would split its bytes between them, so a second "-" is
  // refused before any work starts.
  if (std::count(arguments.operands().begin(), arguments.operands().end(), "-") > 1) {
    return invocation.usageError("standard input (-) can be read only once");
  }
  unsigned jobs = invocation.platform.processorCount();
  if (const auto value = arguments.value("jobs")) {
    const auto parsed = parseJobs(*value);
    if (!parsed) {
      return invocation.usageError("-j needs a number of maps from 1 to 1024, not '" +
                                   printableText(*value) + "'");
    }
    jobs = *parsed;
  }

  const std::vector<InfoInput> inputs = collectInputs(invocation, arguments.has("recursive"));
  CommandOutput output;
  if (!output.open(invocation)) return kExitTrouble;

  // The last of --pretty and --compact counts; without them, one map on a
  // terminal is indented for a person.
  std::optional<JsonLayout> layout;
  // Later names overwrite earlier ones: --pretty --compact gives one object a line, and the
  // reverse order indents.
  for (const std::string_view name : arguments.given()) {
    if (name == "pretty") layout = JsonLayout::kIndented;
    if (name == "compact") layout = JsonLayout::kLine;
  }
  if (!layout) {
    // Counts the maps found, not the operands, so a directory holding a single map is indented on
    // a terminal too.
    layout = inputs.size() == 1 && output.isTerminal() ? JsonLayout::kIndented : JsonLayout::kLine;
  }

  // Atomic because jobs running at the same time may set it. It only ever goes from false to true,
  // so the order in which they finish does not matter.
  std::atomic<bool> trouble = false;
  const bool written = runJobsInOrder(inputs.size(), jobs, output.output(), invocation.platform,
                                      kHoldLimit, [&](std::size_t job, JobOutput& out) {
                                        if (!reportMap(invocation, inputs[job], *layout, out))
                                          trouble = true;
                                      });
  // A failed write is told by the commit, which then leaves an old file.
  const bool committed = output.commit(invocation);
  // Output that could not be written and a map that could not be read whole give the same exit
  // code.
  if (!written || !committed) return kExitTrouble;
  return trouble ? kExitTrouble : kExitSound;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern first, so
// the include of Commands.hpp is what lets the command table refer to this one.
const CommandSpec kInfoCommand{
    .name = "info",
    .operands = "[OPTIONS] PATH...",
    .summary = "write what each map holds as JSON",
    .description =
        "Writes one JSON object per map, in the order the maps are named (files\n"
        "found under a directory in byte order of their paths), whatever -j is:\n"
        "its header, players, units, totals, sections and the problems found.\n"
        "A map that cannot be opened gets {\"path\", \"error\"}. PATH - is standard\n"
        "input. The schema is keldormap-info.schema.json.\n",
    .options = kInfoOptions,
    .run = runInfo,
};

}  // namespace keldorscan
