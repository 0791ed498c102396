#pragma once

#include <optional>
#include <string>

#include "platform/Expected.hpp"

namespace keldorscan {

// A POSIX access control list of a file or folder, kept as the system's
// extended attribute holds it, to be given to another as it is.
enum class AccessList {
  kAccess,   // who may do what with the file or folder itself
  kDefault,  // what a folder gives the files made in it
};

// The list of the open file or folder `fd`, named `shown` in a failure;
// none when it has none (its mode bits say all) or the file system keeps
// none. A list that cannot be read is a failure, never none: a copy without
// it could widen who may open the copy.
Expected<std::optional<std::string>> accessListOf(int fd, const std::string& shown,
                                                  AccessList which);
// The same of the file named `path`, a symbolic link's own.
Expected<std::optional<std::string>> accessListAt(const std::string& path, AccessList which);

// Gives `fd` the list `list`, or removes the one it has when `list` is none
// (a new file gets its folder's default list, which the file it replaces
// may not have had). Set after the mode bits, which would change its mask.
// False, with errno set, when it cannot be given.
bool giveAccessList(int fd, AccessList which, const std::optional<std::string>& list);

}  // namespace keldorscan
