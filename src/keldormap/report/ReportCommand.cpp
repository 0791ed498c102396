#include <array>
#include <new>

#include "classic/MapReport.hpp"
#include "common/CodePage437.hpp"
#include "common/FatalError.hpp"
#include "format/MapDecoder.hpp"
#include "format/SizeCheckedFile.hpp"
#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/cli/Commands.hpp"
#include "keldormap/cli/ProblemLine.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "platform/Console.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr std::array kReportOptions{
    OptionEntry{"text", 0, "", "readable in a terminal: LF, control bytes as \".\", UTF-8"},
    OptionEntry{"output", 'o', "FILE", "write to FILE, which is replaced only when complete"},
};

// The report's bytes as they are, to the command's output.
class OutputDestination final : public ReportDestination {
 public:
  explicit OutputDestination(Output& output) : output_(output) {}
  bool write(std::span<const char> bytes) override { return output_.write(bytes); }
  bool close() override { return true; }
  std::string failure() const override { return output_.failure(); }

 private:
  Output& output_;
};

// The report made readable: its CR LF line ends become LF; a byte below
// 0x20 (which the report marks with a NUL in front) and 0x7F become ".";
// bytes from 0x80 on are read as code page 437 and written as UTF-8.
class TextDestination final : public ReportDestination {
 public:
  explicit TextDestination(Output& output) : output_(output) {}

  bool write(std::span<const char> bytes) override {
    text_.clear();
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (marked_) {
        text_.push_back('.');
        marked_ = false;
      } else if (byte == 0) {
        marked_ = true;
      } else if (byte == '\r') {
        // The line end's CR: only a marked CR is a byte of the map.
      } else if (byte == '\n') {
        text_.push_back('\n');
      } else if (byte < 0x20 || byte == 0x7F) {
        text_.push_back('.');
      } else {
        appendCodePage437(text_, byte);
      }
    }
    return output_.write(text_);
  }
  bool close() override { return true; }
  std::string failure() const override { return output_.failure(); }

 private:
  Output& output_;
  std::string text_;
  bool marked_ = false;  // the last byte was a NUL mark
};

// The classic pass's console: its read failures become lines of the error
// output, after the map's path, when the map is damaged (`shown`); what it
// shows besides is not wanted here. The classic pass ends a map without a
// "UNIT" section by reading past its end, a read failure of a whole map that
// is not shown.
class FailureConsole final : public Console {
 public:
  FailureConsole(ToolPlatform& platform, std::string prefix, bool shown)
      : platform_(platform), prefix_(std::move(prefix)), shown_(shown) {}
  void clearScreen() override {}
  void show(std::string_view text) override {
    if (shown_) line_.append(text);
  }
  void showLine(std::string_view text) override {
    if (!shown_) return;
    line_.append(text);
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    platform_.writeError(prefix_ + printableText(line_) + "\n");
    line_.clear();
  }
  std::optional<std::string> readLine() override { return std::nullopt; }
  void showError(std::string_view text) override { platform_.writeError(text); }
  void flush() override {}

 private:
  ToolPlatform& platform_;
  std::string prefix_;
  std::string line_;
  bool shown_;
};

class SilentConsole final : public Console {
 public:
  void clearScreen() override {}
  void show(std::string_view) override {}
  void showLine(std::string_view) override {}
  std::optional<std::string> readLine() override { return std::nullopt; }
  void showError(std::string_view) override {}
  void flush() override {}
};

int runReport(Invocation& invocation) {
  const std::vector<std::string>& operands = invocation.arguments.operands();
  if (operands.size() != 1) {
    return invocation.usageError(operands.empty() ? "no map named: give one MAP, or -"
                                                  : "one map at a time: give one MAP");
  }
  const std::string& path = operands.front();
  const std::string shown = printableText(path);
  const MapInput input{path, std::nullopt, path == "-", {}};
  if (Expected<> kept =
          refuseWritingIntoInputs(invocation, {&input, 1}, std::array{outputName(invocation)});
      !kept) {
    return invocation.giveUp(kept.error());
  }
  Expected<OpenedMap> opened = openMapOperand(invocation.platform, path);
  if (!opened) {
    invocation.error(shown + ": " + opened.error().text);
    return kExitTrouble;
  }
  OpenedMap& map = *opened;
  CommandOutput output;
  if (Expected<> opened = output.open(invocation); !opened) {
    return invocation.giveUp(opened.error());
  }

  const auto outOfMemory = [&] {
    // The output is left as it was.
    invocation.error(shown + ": " + std::string(kOutOfMemory));
    return kExitTrouble;
  };
  try {
    // The verdict first, so that the classic pass's read failures are shown
    // only for a damaged map: its status and its lines agree.
    struct FirstOnly final : MapSink {
      void problem(const MapProblem& problem) override { first.see(problem); }
      FirstProblem first;
    } verdict;
    MapDecoder decoder(*map.file, map.size);
    const MapFacts facts = decoder.decode(verdict, kDecodeProblems);

    // A terminal gets the text form: a map's control bytes never reach it raw.
    std::unique_ptr<ReportDestination> destination;
    if (invocation.arguments.has("text") || output.isTerminal()) {
      destination = std::make_unique<TextDestination>(output.output());
    } else {
      destination = std::make_unique<OutputDestination>(output.output());
    }
    const int status = mapStatus(facts);
    FailureConsole failures(invocation.platform, shown + ": ",
                            status != kExitSound && invocation.shows(status));
    SilentConsole echo;
    SizeCheckedFile checked(*map.file, map.size);
    try {
      ReportWriter report(std::move(destination));
      reportMapFile(failures, checked, shown, report,
                    UnitSortSettings{invocation.platform.sortStorage()}, &echo);
      report.closeReport();
    } catch (const FatalStop& stop) {
      if (stop.error == FatalError::kReportWriteFailed) {
        // The commit names the failed write, and keeps an old file.
        const Expected<> committed = output.commit();
        return committed ? kExitTrouble : invocation.giveUp(committed.error());
      }
      if (stop.error == FatalError::kMemoryExhausted) return outOfMemory();
      const std::string failure = invocation.platform.sortStorage().failure();
      invocation.error(shown + ": the unit listing could not be sorted: " +
                       (failure.empty() ? "its work storage failed" : printableText(failure)));
      return kExitTrouble;
    }
    if (Expected<> committed = output.commit(); !committed) {
      return invocation.giveUp(committed.error());
    }
    if (decoder.fileChanged() || checked.changed()) {
      if (invocation.shows(kExitProblems))
        invocation.error(shown + ": " + std::string(kFileChanged));
      return kExitProblems;
    }
    if (status != kExitSound && invocation.shows(status)) {
      invocation.error(shown + ": " + verdict.first.line(facts.problems));
    }
    return status;
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

}  // namespace

const CommandEntry kReportCommand{
    .name = "report",
    .operands = "[OPTIONS] MAP",
    .summary = "write the classic report of one map",
    .description =
        "Writes the report that keldorscan MAP OUT writes into OUT, the same bytes,\n"
        "to standard output or FILE: CR LF line ends, and a NUL byte before every\n"
        "control byte of the map. A terminal gets it as --text writes it. The\n"
        "status is 1 when the map is damaged, as info finds it; the classic read\n"
        "failures of a damaged map go to the error output, after the map's path.\n"
        "MAP - is standard input.\n",
    .options = kReportOptions,
    .run = runReport,
};

}  // namespace keldorscan::keldormap
