#pragma once

#include <cstdint>
#include <string>

#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// Where byte `offset` of a document of `size` bytes stands, for a fault in
// its JSON: "line L, column C" (C counts bytes from 1), then two lines: the
// document's line there, at most kExcerptBefore characters before the
// offset and kExcerptAfter from it ("..." where it is cut), indented two
// blanks, and a caret under the offset's character. Control characters and
// tabs are shown as blanks, so that the caret stands where it points.
inline constexpr std::size_t kExcerptBefore = 60;
inline constexpr std::size_t kExcerptAfter = 20;
std::string documentExcerpt(MapFile& document, std::uint64_t size, std::uint64_t offset);

}  // namespace keldorscan::keldormap
