#pragma once

#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// The name of a map's files in the catalog's "maps" folder, without their
// endings (".html", ".png"), from its name below its operand
// (MapInput::name): the file name without its extension, every byte but
// letters, digits, '-' and '_' made '_', cut to 48 bytes, then '-' and 16
// hexadecimal digits of a hash of the whole name. So maps of the same file
// name in different folders get different pages, a map keeps its page's
// address from run to run however its folder is named on the command line,
// and no name holds anything a URL or a file system would read as more than
// a name.
//
//   mapPageStem("north/Forest Pass.pud") == "Forest_Pass-0123456789abcdef"
std::string mapPageStem(std::string_view path);

// The folder of the site that holds a map's files, from its stem: "maps/"
// and two hexadecimal digits of a hash of the stem. The maps' files are
// spread over 256 folders, so that no folder holds many thousands of them
// (files added to or removed from one folder wait on each other), and each
// map's stay in one folder from run to run.
//
//   mapFolder("Forest_Pass-0123456789abcdef") == "maps/eb"
std::string mapFolder(std::string_view stem);

// The path from a page in a map's folder to the site's top.
inline constexpr std::string_view kMapFolderToTop = "../../";

// The names of a map's files in its folder, from its stem.
inline std::string pageFileName(std::string_view stem) {
  return std::string(stem) + ".html";
}
inline std::string pictureFileName(std::string_view stem) {
  return std::string(stem) + ".png";
}
// The page of its picture shown large.
inline std::string largePictureFileName(std::string_view stem) {
  return std::string(stem) + ".picture.html";
}
// Its whole info object.
inline std::string infoFileName(std::string_view stem) {
  return std::string(stem) + ".json";
}
// The map's own bytes.
inline std::string downloadFileName(std::string_view stem) {
  return std::string(stem) + ".pud";
}

// The path of one of the map's files (`fileName`, from the names above)
// below the site's top: "maps/eb/Forest_Pass-0123456789abcdef.html".
inline std::string mapFilePath(std::string_view stem, std::string_view fileName) {
  return mapFolder(stem) + "/" + std::string(fileName);
}

}  // namespace keldorscan::keldormap
