#pragma once

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// keldormap's exit statuses, the same for every command, one meaning each,
// as grep, diff and cmp use them.
inline constexpr int kExitSound = 0;     // every map was read whole and has no problem
inline constexpr int kExitProblems = 1;  // the run went through; a map has problems
// Bad usage, a map or a list that cannot be opened or read, an output that
// cannot be written.
inline constexpr int kExitTrouble = 2;
inline constexpr int kExitUsage = kExitTrouble;

// The exit status paragraph of --help, lines of at most 78.
inline constexpr std::string_view kExitStatusHelp =
    "Exit status: 0 when every map was read whole and has no problem; 1 when\n"
    "the run went through and a map has problems; 2 for trouble: bad usage, a\n"
    "map or a list that cannot be opened or read, an output that cannot be\n"
    "written.\n";

// The status a run ends with: the worst that its maps and outputs met, from
// any of its threads.
class RunStatus {
 public:
  void meet(int status) {
    int seen = status_.load();
    while (seen < status && !status_.compare_exchange_weak(seen, status)) {
    }
  }
  int status() const { return status_.load(); }

 private:
  std::atomic<int> status_{kExitSound};
};

// An option of a command, as --help lists it.
struct OptionEntry {
  std::string_view longName;   // "jobs" for --jobs
  char shortName = 0;          // 'j' for -j; 0 when it has none
  std::string_view valueName;  // "N" when the option takes a value; empty when not
  std::string_view help;
};

// A command line as parsed: the options given, in order, and the operands.
class ParsedArguments {
 public:
  bool has(std::string_view longName) const;
  // The value of the option's last use; empty when it was not given.
  std::optional<std::string> value(std::string_view longName) const;
  // The long names of the options given, in order.
  std::vector<std::string_view> given() const;
  const std::vector<std::string>& operands() const { return operands_; }
  // Every option given, in order, with its value (empty when it takes none).
  const std::vector<std::pair<std::string_view, std::string>>& options() const { return options_; }

  void addOption(std::string_view longName, std::string value) {
    options_.emplace_back(longName, std::move(value));
  }
  void addOperand(std::string operand) { operands_.push_back(std::move(operand)); }

 private:
  std::vector<std::pair<std::string_view, std::string>> options_;
  std::vector<std::string> operands_;
};

struct CommandEntry;

// The failure of bad usage, for Invocation::tell. (`text` is printable.)
inline tl::unexpected<Failure> badUsage(std::string text) {
  return tl::unexpected<Failure>(Failure{std::move(text), true});
}

// What a command runs with.
struct Invocation {
  ToolPlatform& platform;
  const CommandEntry& command;
  const ParsedArguments& arguments;

  // "keldormap: TEXT" on the error output. Texts from outside (paths,
  // names) are passed through printableText first.
  void error(std::string_view text) const;
  // A usage error: the message and a pointer to the command's help.
  int usageError(std::string_view text) const;
  // Tells `failure` on the error output, as a usage error where it is one;
  // giveUp then gives the status to end with.
  void tell(const Failure& failure) const;
  int giveUp(const Failure& failure) const;
  // Whether the lines about a map of `status` are written: --quiet leaves
  // out those about maps with problems; trouble is always told.
  bool shows(int status) const;
};

// A command of keldormap: its name, its help and what it runs. The table of
// commands is in Commands.cpp; a command adds its entry there.
struct CommandEntry {
  std::string_view name;
  std::string_view operands;             // as the usage line shows them: "[OPTIONS] PATH..."
  std::string_view summary;              // one line, for keldormap --help
  std::string_view description;          // for keldormap COMMAND --help, lines of at most 78
  std::span<const OptionEntry> options;  // -h and --help come with every command
  int (*run)(Invocation& invocation);
  // The help's paragraph on the exit status, lines of at most 78, where the
  // command's differs from the common one; empty for the common one.
  std::string_view exitStatus = {};
};

// Every command, in the order keldormap --help lists them.
std::span<const CommandEntry* const> keldormapCommands();

// `text` with every byte that a terminal could take as a control shown as
// \xNN instead: bytes below 0x20, 0x7F, the C1 controls, and bytes that are
// not UTF-8. What a path or a map holds never reaches the error output raw.
std::string printableText(std::string_view text);

}  // namespace keldorscan::keldormap
