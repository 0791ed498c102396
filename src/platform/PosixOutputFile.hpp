#pragma once

#include <memory>
#include <string>

#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// Standard output as a command's output, written as it is.
std::unique_ptr<Output> openPosixStandardOutput();

// The output named `requested`: a file written beside it and given its name on
// commit, or a device or pipe written as it is (ToolPlatform's
// createOutputFile).
std::unique_ptr<Output> createPosixOutputFile(const std::string& requested, std::string& error);

}  // namespace keldorscan
