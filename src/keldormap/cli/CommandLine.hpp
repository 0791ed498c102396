#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/ToolPlatform.hpp"

namespace keldorscan::keldormap {

// The version that keldormap --version shows: the project's own, handed down
// by the build, so that the program and its package never disagree.
inline constexpr std::string_view kKeldormapVersion = KELDORSCAN_VERSION;

// A whole run of keldormap on its arguments (without the program name):
// the command chosen, its options parsed and the command run. Returns the
// exit status.
int runKeldormap(ToolPlatform& platform, std::span<const std::string> arguments);

}  // namespace keldorscan::keldormap
