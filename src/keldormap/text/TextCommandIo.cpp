/*
 * Takes a command from its operand list to an open input and output, stopping at the first step
 * that fails, so the output is opened only after the input has been.
 */
#include "keldormap/text/TextCommandIo.hpp"

#include <array>
#include <string>

namespace keldorscan::keldormap {

Expected<> openTextCommandFiles(const Invocation& invocation, std::string_view oneOperand,
                                TextCommandFiles& files) {
  const std::vector<std::string>& operands = invocation.arguments.operands();
  if (operands.size() != 1) return badUsage(std::string(oneOperand));
  files.path = operands.front();
  // For "-" the flag is true, marking standard input rather than a file of that name.
  const MapInput input{files.path, std::nullopt, files.path == "-", {}};
  if (Expected<> kept =
          refuseWritingIntoInputs(invocation, {&input, 1}, std::array{outputName(invocation)});
      !kept) {
    return kept;
  }
  Expected<OpenedMap> opened = openMapOperand(invocation.platform, files.path);
  if (!opened) return failWith(files.path + ": " + opened.error().text);
  files.input = std::move(*opened);
  // On failure here `files` already holds the path and the opened input.
  return files.output.open(invocation);
}

}  // namespace keldorscan::keldormap
