#pragma once

#include <memory>
#include <string>

#include "platform/StandardDescriptors.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan {

class TerminationCleanup;

// Standard output as a command's output, written as it is; failing with
// "Bad file descriptor" when it was closed at start.
std::unique_ptr<Output> openPosixStandardOutput(const ClosedStandardDescriptors& closed);

// The output named `requested` (ToolPlatform's createOutputFile, which
// says the rules), or the failure that names what is at fault, path first.
// With `cleanup`, a temporary name is removed should a terminating signal
// end the run.
Expected<std::unique_ptr<Output>> createPosixOutputFile(const std::string& requested,
                                                        OutputNaming naming,
                                                        const ClosedStandardDescriptors& closed,
                                                        TerminationCleanup* cleanup);

}  // namespace keldorscan
