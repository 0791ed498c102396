#include "platform/PosixAccessLists.hpp"

#include <sys/xattr.h>

#include <cerrno>

#include "platform/PosixIo.hpp"

namespace keldorscan {

namespace {

const char* attributeName(AccessList which) {
  return which == AccessList::kAccess ? "system.posix_acl_access" : "system.posix_acl_default";
}

// The attribute that `get` (getxattr's sort, its name given) reads, of the
// file `shown`: none where it has none or its file system keeps none.
template <typename Get>
Expected<std::optional<std::string>> attributeRead(const Get& get, const std::string& shown) {
  const auto noneOrFailure = [&]() -> Expected<std::optional<std::string>> {
    if (errno == ENODATA || errno == EOPNOTSUPP) return std::nullopt;
    return failWith(shown + ": " + errorText(errno) + " (its access control list)");
  };
  // The list may grow between the two calls: then it is read again.
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return noneOrFailure();
    if (size == 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return noneOrFailure();
    if (got == 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

}  // namespace

Expected<std::optional<std::string>> accessListOf(int fd, const std::string& shown,
                                                  AccessList which) {
  const char* name = attributeName(which);
  return attributeRead(
      [&](char* into, std::size_t size) { return ::fgetxattr(fd, name, into, size); }, shown);
}

Expected<std::optional<std::string>> accessListAt(const std::string& path, AccessList which) {
  const char* name = attributeName(which);
  return attributeRead(
      [&](char* into, std::size_t size) { return ::lgetxattr(path.c_str(), name, into, size); },
      path);
}

bool giveAccessList(int fd, AccessList which, const std::optional<std::string>& list) {
  const char* name = attributeName(which);
  if (list) return ::fsetxattr(fd, name, list->data(), list->size(), 0) == 0;
  // Nothing to remove where there is none, or where lists are not kept.
  return ::fremovexattr(fd, name) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

}  // namespace keldorscan
