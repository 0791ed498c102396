/*
 * Takes a command line to an open input and output in a fixed order, stopping at the first step
 * that fails with that step's exit status.
 */
#include "keldormap/text/TextCommandIo.hpp"

#include <string>

namespace keldorscan::keldormap {

int openTextCommandFiles(const Invocation& invocation, std::string_view oneOperand,
                         std::string_view replaced, TextCommandFiles& files) {
  const std::vector<std::string>& operands = invocation.arguments.operands();
  if (operands.size() != 1) return invocation.usageError(oneOperand);
  files.path = operands.front();
  if (const auto named = mapReplacedByOutput(invocation, operands)) {
    return invocation.usageError(printableText(*named) + ": " + std::string(replaced));
  }
  // The input is opened before the output, so an input that cannot be opened ends the command with
  // the output still unopened.
  files.input = openMapOperand(invocation.platform, files.path);
  if (!files.input.file) {
    invocation.error(printableText(files.path) + ": " + files.input.error);
    return kExitTrouble;
  }
  // If this fails, its status is passed on as it is, and `files` still holds the opened input.
  return files.output.open(invocation);
}

}  // namespace keldorscan::keldormap
