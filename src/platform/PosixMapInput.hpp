#pragma once

#include <string>

#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// Opens the map at `path` for reading only, without a lock. A pipe or a
// socket is read to its end first, into an unnamed file in
// `temporaryDirectory`, so that it can be read by offset.
OpenedMap openPosixMap(const std::string& path, const std::string& temporaryDirectory);

// Standard input as a map: a regular file from where it stands, anything
// else held as a pipe is.
OpenedMap openPosixStandardInput(const std::string& temporaryDirectory);

// The whole of a list of paths at `name`, or of standard input for "-".
bool readPosixPathList(const std::string& name, std::string& bytes, std::string& error);

}  // namespace keldorscan
