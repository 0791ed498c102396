#pragma once

// One way to fail, for keldormap's platform and commands. A function that
// can fail returns Expected<T>: its value, or the Failure that says why.
// Not a bool with the reason in an out-parameter, a null with a message
// beside it, a status whose message is already printed, nor silence. A
// Failure's text is whole and in the user's words, what is at fault first
// ("out.json: Permission denied", "maps: No such file or directory (the
// folder of maps/out.json)"); the caller that gives up on it prints it, once,
// and passes it on untouched otherwise. Memory running out is
// std::bad_alloc, as everywhere in C++: every command catches it.
//
// An exception of the program's own carries a failure only out of code
// that cannot return one: a callback of a library or of the decoder's pass
// (a JSON parser's handler or allocator, a sink some frames down the path
// of every byte or unit, where an Expected at each step would cost time).
// It stays in its room: its type is declared in a .cpp, as a private
// member, or in a header no other room includes, and the room catches it,
// at the latest in its public function, which returns an Expected. No
// other room names it. (keldorscan's classic core stops its own way, by FatalStop in
// common/FatalError.hpp; keldormap's report catches it where it calls
// that core.)
//
// keldorscan's code never includes this header: it is kept to the standard
// library and POSIX (see src/CMakeLists.txt, keldormap_platform).
#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace keldorscan {

struct Failure {
  // Empty where nothing needs telling (a pipe's reader has gone), or where
  // a sink that refused bytes says why itself (its commit, its failure()).
  std::string text;
  bool usage = false;  // bad usage: told with a pointer to the command's help
};

template <typename T = void>
using Expected = tl::expected<T, Failure>;

// The failure to return from a function that returns an Expected.
inline tl::unexpected<Failure> failWith(std::string text) {
  return tl::unexpected<Failure>(Failure{std::move(text)});
}

}  // namespace keldorscan
