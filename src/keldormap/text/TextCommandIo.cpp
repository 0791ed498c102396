#include "keldormap/text/TextCommandIo.hpp"

#include <array>
#include <string>

namespace keldorscan::keldormap {

int openTextCommandFiles(const Invocation& invocation, std::string_view oneOperand,
                         TextCommandFiles& files) {
  const std::vector<std::string>& operands = invocation.arguments.operands();
  if (operands.size() != 1) return invocation.usageError(oneOperand);
  files.path = operands.front();
  const MapInput input{files.path, std::nullopt, files.path == "-", {}};
  if (const int status =
          refuseWritingIntoInputs(invocation, {&input, 1}, std::array{outputName(invocation)});
      status != kExitSound) {
    return status;
  }
  files.input = openMapOperand(invocation.platform, files.path);
  if (!files.input.file) {
    invocation.error(printableText(files.path) + ": " + files.input.error);
    return kExitTrouble;
  }
  return files.output.open(invocation);
}

}  // namespace keldorscan::keldormap
