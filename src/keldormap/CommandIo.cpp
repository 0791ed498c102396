/*
 * Decides where a command's output goes, reports when it cannot be opened or completed, and opens
 * a map by name or from standard input. A command calls open first, then writes, then calls
 * commit, whose result tells whether the output was completed.
 */
#include "keldormap/CommandIo.hpp"

namespace keldorscan {

bool CommandOutput::open(const Invocation& invocation, const std::string& defaultName) {
  ToolPlatform& platform = invocation.platform;
  standardOutput_ = &platform.standardOutput();
  std::optional<std::string> name = invocation.arguments.value("output");
  if (!name && !defaultName.empty()) name = defaultName;
  if (!name || *name == "-") {
    // The name stays empty on this path, which is how commit knows to say "standard output" in its
    // message.
    terminal_ = platform.standardOutputIsTerminal();
    return true;
  }
  name_ = *name;
  std::string error;
  file_ = platform.createOutputFile(name_, error);
  if (!file_) {
    invocation.error(printableText(name_) + ": " + error);
    return false;
  }
  return true;
}

bool CommandOutput::commit(const Invocation& invocation) {
  if (output().commit()) return true;
  const std::string reason = output().failure();
  // A reader that has gone needs no message.
  if (!reason.empty()) {
    invocation.error((name_.empty() ? std::string("standard output") : printableText(name_)) +
                     ": " + reason);
  }
  return false;
}

std::string problemCount(std::uint64_t problems) {
  return std::to_string(problems) + (problems == 1 ? " problem" : " problems");
}

OpenedMap openMapOperand(ToolPlatform& platform, const std::string& operand) {
  return operand == "-" ? platform.openStandardInput() : platform.openMap(operand);
}

}  // namespace keldorscan
