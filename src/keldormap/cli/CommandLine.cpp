#include "keldormap/cli/CommandLine.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/Utf8.hpp"
#include "keldormap/cli/Command.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr std::string_view kProgram = "keldormap";

constexpr OptionEntry kHelpOption{"help", 'h', "", "show this help and exit"};

// Options that say opposite things: given together, a usage error.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kConflictingOptions{{
    {"pretty", "compact"},
}};

// Every command takes both.
constexpr std::array kCommonOptions{
    OptionEntry{"quiet", 'q', "", "no lines about damaged maps; trouble is still told"},
    kHelpOption,
};

std::string usageLine(const CommandEntry& command) {
  return "Usage: keldormap " + std::string(command.name) + " " + std::string(command.operands) +
         "\n";
}

// The option column of --help: "  -j, --jobs N".
std::string optionLabel(const OptionEntry& option) {
  std::string label = "      --";
  if (option.shortName != 0) {
    label[2] = '-';
    label[3] = option.shortName;
    label[4] = ',';
  }
  label.append(option.longName);
  if (!option.valueName.empty()) label.append(" ").append(option.valueName);
  return label;
}

std::string optionLines(std::span<const OptionEntry> options) {
  std::string lines;
  for (const OptionEntry& option : options) {
    std::string label = optionLabel(option);
    if (label.size() < 24) {
      label.resize(24, ' ');
    } else {
      label += "\n" + std::string(24, ' ');
    }
    lines += label + std::string(option.help) + "\n";
  }
  return lines;
}

std::string commandHelp(const CommandEntry& command) {
  std::string help = usageLine(command);
  help += std::string(command.summary) + "\n\n";
  if (!command.description.empty()) help += std::string(command.description) + "\n";
  help += "Options:\n" + optionLines(command.options) + optionLines(kCommonOptions);
  if (!command.exitStatus.empty()) return help + "\n" + std::string(command.exitStatus);
  return help + "\n" + std::string(kExitStatusHelp);
}

std::string programHelp() {
  std::string help =
      "Usage: keldormap COMMAND [OPTIONS] ...\n"
      "Reads map files of the tagged-section format and reports what they hold,\n"
      "for scripts and archives. The maps it reads are never locked nor changed.\n"
      "\n"
      "Commands:\n";
  for (const CommandEntry* command : keldormapCommands()) {
    std::string name = "  " + std::string(command->name);
    name.resize(std::max<std::size_t>(name.size() + 2, 12), ' ');
    help += name + std::string(command->summary) + "\n";
  }
  help += "  help      show this help, or with a COMMAND its help\n";
  help +=
      "\n"
      "Options:\n"
      "  -h, --help            show this help and exit\n"
      "      --version         show the version and exit\n"
      "\n"
      "'keldormap COMMAND --help' or 'keldormap help COMMAND' shows the options\n"
      "of a command; the manual page keldormap(1) says more.\n"
      "\n";
  return help + std::string(kExitStatusHelp);
}

int programUsageError(ToolPlatform& platform, std::string_view text) {
  platform.writeError("keldormap: " + std::string(text) +
                      "\nTry 'keldormap --help' for more information.\n");
  return kExitUsage;
}

const CommandEntry* findCommand(std::string_view name) {
  for (const CommandEntry* command : keldormapCommands()) {
    if (command->name == name) return command;
  }
  return nullptr;
}

// Parses the command's arguments with getopt_long: options and operands in
// any order, "--" ending the options. False (with a message) on bad usage.
// A code that getopt_long returns for option `index` of `options`: its short
// name, or above 255 for an option that has only a long name.
int optionCode(const std::vector<OptionEntry>& options, std::size_t index) {
  return options[index].shortName != 0 ? options[index].shortName : 256 + static_cast<int>(index);
}

// The options as getopt_long takes them.
class GetoptTables {
 public:
  explicit GetoptTables(const std::vector<OptionEntry>& options) {
    longNames_.reserve(options.size());
    for (const OptionEntry& entry : options) longNames_.emplace_back(entry.longName);
    for (std::size_t i = 0; i < options.size(); ++i) {
      const bool takesValue = !options[i].valueName.empty();
      longOptions_.push_back({longNames_[i].c_str(), takesValue ? required_argument : no_argument,
                              nullptr, optionCode(options, i)});
      if (options[i].shortName != 0) {
        shortOptions_ += options[i].shortName;
        if (takesValue) shortOptions_ += ':';
      }
    }
    longOptions_.push_back({nullptr, 0, nullptr, 0});
  }
  GetoptTables(const GetoptTables&) = delete;
  GetoptTables& operator=(const GetoptTables&) = delete;

  const char* shortOptions() const { return shortOptions_.c_str(); }
  const option* longOptions() const { return longOptions_.data(); }

 private:
  // "-" first: operands come back in place, as code 1, whatever
  // POSIXLY_CORRECT says; ":" next: a missing value is told apart.
  std::string shortOptions_ = "-:";
  std::vector<std::string> longNames_;  // what longOptions_ points into
  std::vector<option> longOptions_;
};

// The words as a C argument vector, after the name getopt_long counts as
// the program's.
class ArgumentVector {
 public:
  ArgumentVector(std::string_view command, std::span<const std::string> words) {
    storage_.reserve(words.size() + 1);
    storage_.emplace_back(std::string(kProgram) + " " + std::string(command));
    storage_.insert(storage_.end(), words.begin(), words.end());
    argv_.reserve(storage_.size() + 1);
    for (std::string& word : storage_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  int count() const { return static_cast<int>(storage_.size()); }
  char** argv() { return argv_.data(); }
  // Word `index`, counting the program's name as 0; empty past the end.
  std::string word(int index) const {
    return index >= 0 && index < count() ? storage_[static_cast<std::size_t>(index)] : "";
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
};

// Why getopt_long refused `word`: code '?' for an option it does not know or
// a value given to one that takes none, ':' for a value missing.
std::string refusal(int code, const std::string& word) {
  if (code == ':') return "option '" + printableText(word) + "' needs a value";
  // A long option that takes no value, given one ("--help=x"): named as it
  // was given. (getopt_long sets optopt to its code then; to 0 for a long
  // option it does not know.)
  if (word.starts_with("--") && optopt != 0) {
    return "option '" + printableText(word) + "' takes no value";
  }
  return optopt != 0 && optopt < 256
             ? "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'"
             : "unknown option '" + printableText(word) + "'";
}

// The entry of `options` that getopt_long returned `code` for.
const OptionEntry& optionOf(const std::vector<OptionEntry>& options, int code) {
  if (code >= 256) return options[static_cast<std::size_t>(code - 256)];
  return *std::find_if(options.begin(), options.end(),
                       [&](const OptionEntry& o) { return o.shortName == code; });
}

// The command's words into `parsed`, or the bad usage of an option.
Expected<> parseArguments(const Invocation& invocation, std::span<const std::string> words,
                          ParsedArguments& parsed) {
  std::vector<OptionEntry> options(invocation.command.options.begin(),
                                   invocation.command.options.end());
  options.insert(options.end(), kCommonOptions.begin(), kCommonOptions.end());
  const GetoptTables tables(options);
  ArgumentVector arguments(invocation.command.name, words);

  // getopt_long keeps its place in globals of the C library; optind = 0
  // makes it start afresh, and opterr = 0 keeps its own messages back.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(arguments.count(), arguments.argv(), tables.shortOptions(),
                                 tables.longOptions(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      parsed.addOperand(optarg);
    } else if (code == '?' || code == ':') {
      return badUsage(refusal(code, arguments.word(optind - 1)));
    } else {
      parsed.addOption(optionOf(options, code).longName, optarg != nullptr ? optarg : "");
    }
  }
  for (int i = optind; i < arguments.count(); ++i) parsed.addOperand(arguments.word(i));
  return {};
}

}  // namespace

bool ParsedArguments::has(std::string_view longName) const {
  return std::any_of(options_.begin(), options_.end(),
                     [&](const auto& option) { return option.first == longName; });
}

std::optional<std::string> ParsedArguments::value(std::string_view longName) const {
  for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
    if (it->first == longName) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string_view> ParsedArguments::given() const {
  std::vector<std::string_view> names;
  names.reserve(options_.size());
  for (const auto& option : options_) names.push_back(option.first);
  return names;
}

void Invocation::error(std::string_view text) const {
  platform.writeError("keldormap: " + std::string(text) + "\n");
}

void Invocation::tell(const Failure& failure) const {
  if (failure.usage) {
    usageError(failure.text);
  } else if (!failure.text.empty()) {
    error(printableText(failure.text));
  }
}

int Invocation::giveUp(const Failure& failure) const {
  tell(failure);
  return failure.usage ? kExitUsage : kExitTrouble;
}

bool Invocation::shows(int status) const {
  return status != kExitProblems || !arguments.has("quiet");
}

int Invocation::usageError(std::string_view text) const {
  platform.writeError("keldormap " + std::string(command.name) + ": " + std::string(text) +
                      "\nTry 'keldormap " + std::string(command.name) +
                      " --help' for more information.\n");
  return kExitUsage;
}

std::string printableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](unsigned char byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A whole UTF-8 character that is not a C1 control passes.
    const Utf8Character character = utf8CharacterAt(text, i);
    if (character.length > 1 && !(character.point >= 0x80 && character.point <= 0x9F)) {
      shown.append(text.substr(i, character.length));
      i += character.length;
    } else {
      escape(byte);
      ++i;
    }
  }
  return shown;
}

namespace {

// Writes `text` to standard output: kExitSound, or kExitTrouble with a
// message when it could not be written (standard output closed, a full
// device; a reader that has gone needs none).
int writeStandardOutput(ToolPlatform& platform, std::string_view text) {
  Output& out = platform.standardOutput();
  if (out.write(text) && out.commit()) return kExitSound;
  if (const std::string reason = out.failure(); !reason.empty()) {
    platform.writeError("keldormap: standard output: " + reason + "\n");
  }
  return kExitTrouble;
}

}  // namespace

int runKeldormap(ToolPlatform& platform, std::span<const std::string> arguments) {
  if (arguments.empty()) return programUsageError(platform, "no command given");
  const std::string& first = arguments[0];
  if (first == "--help" || first == "-h") {
    return writeStandardOutput(platform, programHelp());
  }
  if (first == "--version") {
    return writeStandardOutput(platform, "keldormap " + std::string(kKeldormapVersion) + "\n");
  }
  if (first == "help") {
    // keldormap help [COMMAND], as git and go have it.
    if (arguments.size() == 1 ||
        (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h"))) {
      return writeStandardOutput(platform, programHelp());
    }
    const CommandEntry* asked = arguments.size() == 2 ? findCommand(arguments[1]) : nullptr;
    if (asked == nullptr) {
      return programUsageError(platform,
                               arguments.size() > 2
                                   ? "help takes one COMMAND"
                                   : "help: no command '" + printableText(arguments[1]) + "'");
    }
    return writeStandardOutput(platform, commandHelp(*asked));
  }
  const CommandEntry* command = findCommand(first);
  if (command == nullptr) {
    return programUsageError(platform, first.starts_with('-')
                                           ? "unknown option '" + printableText(first) + "'"
                                           : "unknown command '" + printableText(first) + "'");
  }

  ParsedArguments parsed;
  Invocation invocation{platform, *command, parsed};
  if (Expected<> read = parseArguments(invocation, arguments.subspan(1), parsed); !read) {
    return invocation.giveUp(read.error());
  }
  if (parsed.has("help")) {
    return writeStandardOutput(platform, commandHelp(*command));
  }
  for (const auto& [one, other] : kConflictingOptions) {
    if (parsed.has(one) && parsed.has(other)) {
      return invocation.usageError("--" + std::string(one) + " and --" + std::string(other) +
                                   " say opposite things: give one of them");
    }
  }
  return command->run(invocation);
}

}  // namespace keldorscan::keldormap
