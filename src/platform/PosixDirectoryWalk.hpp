#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// Adds to `files` the regular files under `directory`, at any depth, whose
// names end in `suffix` in any case, in no particular order, and to
// `failures` the folders that could not be read. Symbolic links are not
// followed.
void findPosixFiles(const std::string& directory, std::string_view suffix,
                    std::vector<std::string>& files, std::vector<WalkFailure>& failures);

}  // namespace keldorscan
