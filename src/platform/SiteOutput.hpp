#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ToolPlatform.hpp"

namespace keldorscan {

// What a folder replaced whole holds, as the program that makes it tells
// the output: the output keeps a list of all a run wrote in a marker file
// at the folder's top, and replaces a folder only while it holds nothing
// else.
struct SiteLayout {
  // The marker's name at the top.
  std::string_view markerName;
  // The marker's first line, its line end included: what tells a folder
  // made by this program.
  std::string_view markerFirstLine;
  // The line after it, before the list.
  std::string_view markerListLine;
  // For a marker that is only its first line (a version that wrote no
  // list): whether `path` (a folder's with a '/' after) is one that such a
  // version wrote. Null when there was none.
  bool (*writtenWithoutList)(std::string_view path) = nullptr;
  // What makes such folders, in the errors' words ("a catalog run").
  std::string_view madeBy;
  // The folders this many steps below the top, where most of the files
  // are, are each taken by one thread, all they hold with them, when
  // several walk or remove the folder.
  unsigned spreadDepth = 1;
};

// Where a catalog's files go while it is made: a folder that becomes the site
// only when the run commits it, so that a run that fails or is abandoned
// leaves the site that was there before as it was. Every file and folder of
// the site is made through it, which records them: a later run replaces the
// site only while it holds nothing but what a run wrote. Files may be
// written from several threads at once.
class SiteOutput {
 public:
  virtual ~SiteOutput() = default;

  // Writes a whole new file at `path`, relative to the site's top and made of
  // names without "." or ".." steps ("index.html", "maps/forest.png"); its
  // folder must exist. Fails with the path at fault first when it could not
  // be written.
  virtual Expected<> writeFile(std::string_view path, std::string_view bytes) = 0;
  // A new file at `path` to write piece by piece; it is whole once
  // committed.
  virtual Expected<std::unique_ptr<Output>> createFile(std::string_view path) = 0;
  // Puts at `path` in the new site the regular file at the same path in the
  // site being replaced, unchanged: a hard link where the file system
  // allows it, otherwise a copy. Fails when there is no old site, it holds
  // no regular file there, or the file could not be put in.
  virtual Expected<> reuseFile(std::string_view path) = 0;
  // Whether the site being replaced holds a regular file at `path` (a
  // link there is not one).
  virtual bool holdsOldFile(std::string_view path) = 0;
  // Makes a folder below the site's top.
  virtual Expected<> makeFolder(std::string_view path) = 0;
  // Puts the new site in place of the old one, if any, and removes the old.
  // Fails when the new site could not be put in place; the old one is then
  // as it was.
  virtual Expected<> commit() = 0;
};

}  // namespace keldorscan
