#pragma once

#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// The name of a map's files in the catalog's "maps" folder, without their
// endings (".html", ".png"): the map's file name without its
// extension, every byte but letters, digits, '-' and '_' made '_', cut to 48
// bytes, then '-' and 16 hexadecimal digits of a hash of the whole path as
// named. So maps of the same file name in different folders get different
// pages, the same path gets the same page in every run, and no name holds
// anything a URL or a file system would read as more than a name.
//
//   mapPageStem("maps/north/Forest Pass.pud") == "Forest_Pass-0123456789abcdef"
std::string mapPageStem(std::string_view path);

}  // namespace keldorscan::keldormap
