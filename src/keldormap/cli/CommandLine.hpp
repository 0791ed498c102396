#pragma once

#include <span>
#include <string>

#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// The version that keldormap --version shows.
inline constexpr std::string_view kKeldormapVersion = "1.3";

// A whole run of keldormap on its arguments (without the program name):
// the command chosen, its options parsed and the command run. Returns the
// exit status.
int runKeldormap(ToolPlatform& platform, std::span<const std::string> arguments);

}  // namespace keldorscan::keldormap
