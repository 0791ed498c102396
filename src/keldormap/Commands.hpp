#pragma once

#include "keldormap/Command.hpp"

namespace keldorscan {

// The commands, each defined in a unit of its own (InfoCommand.cpp, ...).
// A new command defines its CommandSpec there, declares it here and adds it
// to the table in Commands.cpp.
extern const CommandSpec kCatalogCommand;
extern const CommandSpec kInfoCommand;
extern const CommandSpec kReportCommand;
extern const CommandSpec kPictureCommand;

}  // namespace keldorscan
