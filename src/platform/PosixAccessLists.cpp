#include "platform/PosixAccessLists.hpp"

#include <sys/xattr.h>

#include <cerrno>

namespace keldorscan {

namespace {

const char* attributeName(AccessList which) {
  return which == AccessList::kAccess ? "system.posix_acl_access" : "system.posix_acl_default";
}

// The attribute that `get` (getxattr's sort, its name given) reads.
template <typename Get>
std::optional<std::string> attributeRead(const Get& get) {
  // The list may grow between the two calls: then it is read again.
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got <= 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

}  // namespace

std::optional<std::string> accessListOf(int fd, AccessList which) {
  const char* name = attributeName(which);
  return attributeRead(
      [&](char* into, std::size_t size) { return ::fgetxattr(fd, name, into, size); });
}

std::optional<std::string> accessListAt(const std::string& path, AccessList which) {
  const char* name = attributeName(which);
  return attributeRead(
      [&](char* into, std::size_t size) { return ::lgetxattr(path.c_str(), name, into, size); });
}

bool giveAccessList(int fd, AccessList which, const std::optional<std::string>& list) {
  const char* name = attributeName(which);
  if (list) return ::fsetxattr(fd, name, list->data(), list->size(), 0) == 0;
  // Nothing to remove where there is none, or where lists are not kept.
  return ::fremovexattr(fd, name) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

}  // namespace keldorscan
