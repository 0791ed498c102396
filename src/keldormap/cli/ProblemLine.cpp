/*
 * Words the count of a map's problems together with the byte offset and message of the first.
 */
#include "keldormap/cli/ProblemLine.hpp"

#include "keldormap/cli/Command.hpp"
#include "keldormap/cli/CommandIo.hpp"

namespace keldorscan::keldormap {

std::string problemLine(std::uint64_t problems, const MapProblem& first) {
  const std::string where =
      "at byte " + std::to_string(first.offset) + ": " + printableText(first.message);
  return problems == 1 ? "1 problem, " + where : problemCount(problems) + "; the first " + where;
}

std::string FirstProblem::line(std::uint64_t problems) const {
  // Until see() has been given a problem there is no offset to show, whatever `problems` is.
  return first_ ? problemLine(problems, *first_) : problemCount(problems);
}

}  // namespace keldorscan::keldormap
