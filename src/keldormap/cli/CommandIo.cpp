/*
 * Works out what a command reads and where it writes, from its parsed arguments. collectMapInputs
 * turns operands and lists into MapInputs, refuseWritingIntoInputs compares them with the output
 * names, and openMapReading then opens one map with its decoder and digest. CommandOutput holds
 * the writing side: open picks the target, and commit ends it. The refusal has to come before an
 * output is opened or a map read, while the files are still as the user left them. Failures travel
 * back as Expected values, with usage errors marked by badUsage.
 */
#include "keldormap/cli/CommandIo.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <new>

#include "keldormap/cli/PathLists.hpp"
#include "keldormap/info/InfoJson.hpp"

namespace keldorscan::keldormap {

Expected<> CommandOutput::open(const Invocation& invocation, const std::string& defaultName) {
  ToolPlatform& platform = invocation.platform;
  // Set before anything can fail, since output(), isTerminal() and commit() fall back on it
  // whenever file_ is null. They must not be called before open.
  standardOutput_ = &platform.standardOutput();
  std::optional<std::string> name = invocation.arguments.value("output");
  if (name && name->empty()) return badUsage("-o needs a file name, or - for standard output");
  const OutputNaming naming = name ? OutputNaming::kByUser : OutputNaming::kByProgram;
  if (!name && !defaultName.empty()) name = defaultName;
  // file_ stays null and name_ empty here, which is how commit knows to say "standard output".
  if (!name || *name == "-") return {};
  name_ = *name;
  return platform.createOutputFile(name_, naming).map([&](std::unique_ptr<Output>&& file) {
    file_ = std::move(file);
  });
}

Expected<> CommandOutput::commit() {
  if (output().commit()) return {};
  // An empty reason still makes a failure: Invocation::tell prints nothing for it, yet giveUp
  // returns kExitTrouble.
  const std::string reason = output().failure();
  // A reader that has gone needs no message.
  if (reason.empty()) return failWith({});
  return failWith((name_.empty() ? std::string("standard output") : name_) + ": " + reason);
}

int mapStatus(const MapFacts& facts) {
  // Tested first, so that a failed read ends in status 2 whatever complete() says of the part that
  // was read.
  if (facts.readFailed) return kExitTrouble;
  return facts.complete() ? kExitSound : kExitProblems;
}

std::string mapErrorLine(std::string_view path, std::string_view error) {
  if (path.empty()) return "keldormap: " + std::string(error);
  return "keldormap: " + printableText(path) + ": " + std::string(error);
}

std::string problemCount(std::uint64_t problems) {
  return std::to_string(problems) + (problems == 1 ? " problem" : " problems");
}

std::string outputName(const Invocation& invocation) {
  return invocation.arguments.value("output").value_or("-");
}

Expected<> refuseWritingIntoInputs(const Invocation& invocation, std::span<const MapInput> inputs,
                                   std::span<const std::string> outputs) {
  ToolPlatform& platform = invocation.platform;
  // Files are compared by identity, not by spelling, so "a.pud" and "./a.pud" count as one.
  // `standard` is passed apart from the name because "-" can also be a listed file's name.
  const auto identityOf = [&](const std::string& name, bool standard, StandardStream stream) {
    return standard ? platform.standardIdentity(stream) : platform.fileIdentity(name);
  };
  std::vector<std::pair<FileIdentity, const std::string*>> written;
  for (const std::string& name : outputs) {
    const std::optional<FileIdentity> identity =
        identityOf(name, name == "-", StandardStream::kOutput);
    // The pointer leads into `outputs`, so that a refusal can name the output as the command gave
    // it.
    if (identity && identity->regular) written.emplace_back(*identity, &name);
  }
  // With no file to lose, the inputs need not be looked at (there may be
  // many).
  if (written.empty()) return {};
  // Orders by identity alone, the same order the binary search below relies on.
  const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::sort(written.begin(), written.end(), before);
  // The output that `name` (standard input with `standard`) is; none.
  const auto outputOf = [&](const std::string& name, bool standard) -> const std::string* {
    const std::optional<FileIdentity> identity = identityOf(name, standard, StandardStream::kInput);
    if (!identity) return nullptr;
    const auto found = std::lower_bound(
        written.begin(), written.end(), *identity,
        [](const auto& output, const FileIdentity& sought) { return output.first < sought; });
    // lower_bound gives the first output not below the one sought, which may be a different file
    // or the end, so equality is checked as well.
    return found != written.end() && found->first == *identity ? found->second : nullptr;
  };
  const auto refuse = [&](const std::string& input, bool standard, const std::string& output) {
    // The advice follows from where the output's name came from: "-" can only be redirected, a
    // name equal to -o is changed there, and another name is one the command writes under besides.
    const std::string reason =
        (standard ? std::string("standard input") : printableText(input)) + " is also " +
        (output == "-" ? std::string("standard output") : "the output " + printableText(output)) +
        ": " + std::string(invocation.command.name) + " would write into a file it reads; " +
        (output == "-"                      ? "send standard output to another file"
         : outputName(invocation) == output ? "give -o another FILE"
                                            : "give the output another name");
    return badUsage(reason);
  };
  // The lists are read by the run too, so writing over one would lose it just as it would a map.
  for (const std::string& list : pathListNames(invocation.arguments)) {
    if (const std::string* output = outputOf(list, list == "-")) {
      return refuse(list, list == "-", *output);
    }
  }
  for (const MapInput& input : inputs) {
    if (const std::string* output = outputOf(input.path, input.standardInput)) {
      return refuse(input.path, input.standardInput, *output);
    }
  }
  return {};
}

Expected<OpenedMap> openMapOperand(ToolPlatform& platform, const std::string& operand) {
  return operand == "-" ? platform.openStandardInput() : platform.openMap(operand);
}

// The flag decides, not the text: a "-" that came from a list is opened as a file of that name.
Expected<OpenedMap> openMapInput(ToolPlatform& platform, const MapInput& input) {
  return input.standardInput ? platform.openStandardInput() : platform.openMap(input.path);
}

Expected<> openMapReading(ToolPlatform& platform, bool digest, const MapInput& input,
                          MapReading& reading) {
  // A path the walk failed on was kept as an input, and its failure comes out here, at that map's
  // turn.
  if (input.error) return failWith(*input.error);
  try {
    Expected<OpenedMap> opened = openMapInput(platform, input);
    if (!opened) return tl::unexpected(std::move(opened.error()));
    reading.map = std::move(*opened);
    // Made only after the map is in its final place in `reading`, because the decoder reads
    // through that file.
    reading.decoder.emplace(*reading.map.file, reading.map.size, reading.map.modified);
    if (digest) {
      reading.digest.emplace();
      reading.decoder->digestWith(*reading.digest);
    }
  } catch (const std::bad_alloc&) {
    // Memory may run out after the decoder was made, while the digest is being attached. Resetting
    // it keeps the rule that a failure leaves no decoder, and the shortage costs this map, not the
    // run.
    reading.decoder.reset();
    return failWith(std::string(kOutOfMemory));
  }
  return {};
}

std::string lastPathStep(std::string_view path) {
  // Slashes at the end are dropped first: "/home/me/archive/" becomes "/home/me/archive", and what
  // follows its last slash is "archive". Without this the last step would be empty.
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return std::string(path);
  path = path.substr(0, end + 1);
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// A path found under `folder` as its MapInput, named by its steps below
// `prefix` (the folder with its slash).
MapInput foundInput(const std::string& folder, const std::string& prefix, std::string path,
                    std::optional<std::string> error) {
  // With prefix "archive/", "archive/north/a.pud" is named "north/a.pud". A failure on the folder
  // itself, "archive", does not start with the prefix and takes the folder's own name. The name is
  // cut before `path` is moved from.
  std::string name = path.starts_with(prefix) && path.size() > prefix.size()
                         ? path.substr(prefix.size())
                         : lastPathStep(folder);
  return {std::move(path), std::move(error), false, std::move(name)};
}

}  // namespace

Expected<std::vector<MapInput>> collectMapInputs(const Invocation& invocation, bool recursive,
                                                 std::span<const FileIdentity> skipped) {
  ToolPlatform& platform = invocation.platform;
  const std::vector<std::string>& operands = invocation.arguments.operands();
  std::vector<GivenPath> named;
  named.reserve(operands.size());
  for (std::size_t i = 0; i < operands.size(); ++i) {
    // Operands fill the first places of `named`, and the paths of lists come after them; the test
    // for standard input below depends on this. Only an empty operand needs its place told,
    // counted from 1.
    named.push_back({operands[i], operands[i].empty() ? "operand " + std::to_string(i + 1) : ""});
  }
  if (Expected<> read = readPathLists(invocation, named); !read)
    return tl::unexpected(read.error());
  const bool follow = invocation.arguments.has(kFollowOption.longName);
  std::vector<MapInput> inputs;
  inputs.reserve(named.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    std::string& operand = named[i].path;
    // An empty name becomes an input with an error instead of ending the run, so the other maps
    // are still read.
    if (operand.empty()) {
      // Said in the user's words: no file has the empty name.
      inputs.push_back({"", named[i].place + " is an empty name: no map is named", false, ""});
      continue;
    }
    const bool standardInput = i < operands.size() && operand == "-";
    // The checks run from cheap to dear: the file system is asked only with `recursive`, and not
    // for standard input.
    if (standardInput || !recursive || platform.pathKind(operand) != PathKind::kDirectory) {
      std::string name = lastPathStep(operand);
      inputs.push_back({std::move(operand), std::nullopt, standardInput, std::move(name)});
      continue;
    }
    DirectoryWalk walk;
    walk.skipped.assign(skipped.begin(), skipped.end());
    platform.findFiles(operand, ".pud", follow, walk);
    if (walk.linksPassedOver > 0 && invocation.arguments.has(kVerboseOption.longName)) {
      const std::uint64_t links = walk.linksPassedOver;
      invocation.error(printableText(operand) + ": " + std::to_string(links) +
                       (links == 1 ? " symbolic link" : " symbolic links") +
                       " passed over (-L follows them)");
    }
    // "archive" and "archive/" both give "archive/", so names below the folder come out alike.
    const std::string prefix = operand.ends_with('/') ? operand : operand + "/";
    std::vector<MapInput> found;
    found.reserve(walk.files.size() + walk.failures.size());
    for (std::string& file : walk.files) {
      found.push_back(foundInput(operand, prefix, std::move(file), std::nullopt));
    }
    for (WalkFailure& failure : walk.failures) {
      found.push_back(
          foundInput(operand, prefix, std::move(failure.path), std::move(failure.error)));
    }
    // Files and failures are sorted together, so a failure is told at its place among the maps.
    // Each folder is sorted by itself, which keeps the order of the operands.
    std::sort(found.begin(), found.end(),
              [](const MapInput& a, const MapInput& b) { return a.path < b.path; });
    std::move(found.begin(), found.end(), std::back_inserter(inputs));
  }
  return inputs;
}

unsigned jobsFor(const Invocation& invocation, unsigned jobs, std::size_t maps) {
  // 0 is jobsOption's answer when -j was not given.
  if (jobs != 0) return jobs;
  return maps > 1 ? invocation.platform.processorCount() : 1;
}

Expected<unsigned> jobsOption(const Invocation& invocation) {
  const std::optional<std::string> value = invocation.arguments.value("jobs");
  if (!value) return 0;
  unsigned jobs = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, jobs);
  // "8x" stops before the end, "99999999999" is out of range for unsigned, and an empty value has
  // no digits. "0" is refused since 0 already means that -j was not given.
  if (error != std::errc() || stop != end || jobs == 0 || jobs > 1024) {
    return badUsage("-j needs a number of maps from 1 to 1024, not '" + printableText(*value) +
                    "'");
  }
  return jobs;
}

}  // namespace keldorscan::keldormap
