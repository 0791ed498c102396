#pragma once

#include "keldormap/cli/Command.hpp"

namespace keldorscan::keldormap {

// The commands, each defined in a unit of its own (InfoCommand.cpp, ...).
// A new command defines its CommandEntry there, declares it here and adds it
// to the table in Commands.cpp.
extern const CommandEntry kCatalogCommand;
extern const CommandEntry kInfoCommand;
extern const CommandEntry kReportCommand;
extern const CommandEntry kPictureCommand;
extern const CommandEntry kDumpCommand;
extern const CommandEntry kBuildCommand;
extern const CommandEntry kDiffCommand;
extern const CommandEntry kNewCommand;

}  // namespace keldorscan::keldormap
