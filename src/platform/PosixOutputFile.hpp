#pragma once

#include <memory>
#include <string>

#include "platform/StandardDescriptors.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// Standard output as a command's output, written as it is; failing with
// "Bad file descriptor" when it was closed at start.
std::unique_ptr<Output> openPosixStandardOutput(const ClosedStandardDescriptors& closed);

// The output named `requested` (ToolPlatform's createOutputFile, which
// says the rules). A message naming what is at fault, path first, in
// `error` when there is none.
std::unique_ptr<Output> createPosixOutputFile(const std::string& requested, OutputNaming naming,
                                              const ClosedStandardDescriptors& closed,
                                              std::string& error);

}  // namespace keldorscan
