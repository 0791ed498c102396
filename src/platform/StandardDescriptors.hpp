#pragma once

namespace keldorscan {

// Which standard descriptors were closed when the program started.
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed: for reading as 0, for writing as 1 and 2. Every program calls it
// first thing at start, before any file is opened: a file opened while one
// of them is closed would take its number, and the console text would be
// written into that file (a map file, say) or read from it. False when a
// closed one could not be filled; the program must then stop at once,
// opening nothing. With `closed`, says which ones were closed, so that a
// program can tell a user who closed standard output that its output went
// nowhere.
bool openClosedStandardDescriptors(ClosedStandardDescriptors* closed = nullptr);

}  // namespace keldorscan
