#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// Adds to `walk` the regular files under `directory`, at any depth, whose
// names end in `suffix` in any case, in no particular order, and the
// folders that could not be read, as ToolPlatform::findFiles has it.
void findPosixFiles(const std::string& directory, std::string_view suffix, bool followLinks,
                    DirectoryWalk& walk);

}  // namespace keldorscan
