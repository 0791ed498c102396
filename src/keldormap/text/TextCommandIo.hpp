#pragma once

#include <string_view>

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"

namespace keldorscan::keldormap {

// The one file that dump or build reads, and the output it writes.
struct TextCommandFiles {
  std::string path;  // of the input, as named
  OpenedMap input;
  CommandOutput output;
};

// Opens the command's one operand ("-" standard input) and its output, or
// fails: the bad usage `oneOperand` when there is not exactly one operand,
// or the output is the file it names (refuseWritingIntoInputs); the
// operand or the output that cannot be opened.
Expected<> openTextCommandFiles(const Invocation& invocation, std::string_view oneOperand,
                                TextCommandFiles& files);

}  // namespace keldorscan::keldormap
