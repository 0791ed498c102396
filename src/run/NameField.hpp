#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keldorscan::run {

// A file name field: 64 characters, blank-padded on the right.
inline constexpr std::size_t kNameWidth = 64;

// `text` cut to 64 characters and padded with blanks.
std::string makeNameField(std::string_view text);

// The name the file system is given: the field's characters up to its first
// blank (all of them when it holds none). Empty when the field starts with a
// blank.
std::string_view fileSystemName(std::string_view field);

// Converts the last path component of the name (after its last "/") to upper
// case, a to z becoming A to Z; the directories before it keep their case.
void upperCaseLastComponent(std::string& field);

}  // namespace keldorscan::run
