#include "keldormap/cli/CommandIo.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <new>

#include "keldormap/cli/PathLists.hpp"
#include "keldormap/info/InfoJson.hpp"

namespace keldorscan::keldormap {

int CommandOutput::open(const Invocation& invocation, const std::string& defaultName) {
  ToolPlatform& platform = invocation.platform;
  standardOutput_ = &platform.standardOutput();
  std::optional<std::string> name = invocation.arguments.value("output");
  if (name && name->empty()) {
    return invocation.usageError("-o needs a file name, or - for standard output");
  }
  const OutputNaming naming = name ? OutputNaming::kByUser : OutputNaming::kByProgram;
  if (!name && !defaultName.empty()) name = defaultName;
  if (!name || *name == "-") return kExitSound;
  name_ = *name;
  std::string error;
  file_ = platform.createOutputFile(name_, naming, error);
  if (!file_) {
    invocation.error(printableText(error));
    return kExitTrouble;
  }
  return kExitSound;
}

bool CommandOutput::commit(const Invocation& invocation) {
  if (output().commit()) return true;
  const std::string reason = output().failure();
  // A reader that has gone needs no message.
  if (!reason.empty()) {
    invocation.error((name_.empty() ? std::string("standard output") : printableText(name_)) +
                     ": " + reason);
  }
  return false;
}

int mapStatus(const MapFacts& facts) {
  if (facts.readFailed) return kExitTrouble;
  return facts.complete() ? kExitSound : kExitProblems;
}

std::string problemCount(std::uint64_t problems) {
  return std::to_string(problems) + (problems == 1 ? " problem" : " problems");
}

std::optional<std::string> mapReplacedByOutput(const Invocation& invocation,
                                               std::span<const std::string> maps) {
  const std::optional<std::string> output = invocation.arguments.value("output");
  if (!output || *output == "-" || invocation.platform.pathKind(*output) == PathKind::kMissing) {
    return std::nullopt;
  }
  for (const std::string& map : maps) {
    if (map != "-" && invocation.platform.sameFile(map, *output)) return map;
  }
  return std::nullopt;
}

OpenedMap openMapOperand(ToolPlatform& platform, const std::string& operand) {
  return operand == "-" ? platform.openStandardInput() : platform.openMap(operand);
}

OpenedMap openMapInput(ToolPlatform& platform, const MapInput& input) {
  return input.standardInput ? platform.openStandardInput() : platform.openMap(input.path);
}

void openMapReading(ToolPlatform& platform, const Sha256Method& sha256, const MapInput& input,
                    MapReading& reading) {
  if (input.error) {
    reading.error = *input.error;
    return;
  }
  try {
    reading.map = openMapInput(platform, input);
    if (!reading.map.file) {
      reading.error = reading.map.error;
      return;
    }
    reading.digest.emplace(sha256);
    reading.decoder.emplace(*reading.map.file, reading.map.size);
    reading.decoder->digestWith(*reading.digest);
  } catch (const std::bad_alloc&) {
    reading.decoder.reset();
    reading.error = kOutOfMemory;
  }
}

std::string lastPathStep(std::string_view path) {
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
  std::string name = path.starts_with(prefix) && path.size() > prefix.size()
                         ? path.substr(prefix.size())
                         : lastPathStep(folder);
  return {std::move(path), std::move(error), false, std::move(name)};
}

}  // namespace

std::optional<std::vector<MapInput>> collectMapInputs(const Invocation& invocation,
                                                      bool recursive) {
  ToolPlatform& platform = invocation.platform;
  const std::vector<std::string>& operands = invocation.arguments.operands();
  std::vector<std::string> named(operands.begin(), operands.end());
  if (!readPathLists(invocation, named)) return std::nullopt;
  std::vector<MapInput> inputs;
  inputs.reserve(named.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    std::string& operand = named[i];
    const bool standardInput = i < operands.size() && operand == "-";
    if (standardInput || !recursive || platform.pathKind(operand) != PathKind::kDirectory) {
      std::string name = lastPathStep(operand);
      inputs.push_back({std::move(operand), std::nullopt, standardInput, std::move(name)});
      continue;
    }
    std::vector<std::string> files;
    std::vector<WalkFailure> failures;
    platform.findFiles(operand, ".pud", files, failures);
    const std::string prefix = operand.ends_with('/') ? operand : operand + "/";
    std::vector<MapInput> found;
    found.reserve(files.size() + failures.size());
    for (std::string& file : files) {
      found.push_back(foundInput(operand, prefix, std::move(file), std::nullopt));
    }
    for (WalkFailure& failure : failures) {
      found.push_back(
          foundInput(operand, prefix, std::move(failure.path), std::move(failure.error)));
    }
    std::sort(found.begin(), found.end(),
              [](const MapInput& a, const MapInput& b) { return a.path < b.path; });
    std::move(found.begin(), found.end(), std::back_inserter(inputs));
  }
  return inputs;
}

std::optional<unsigned> jobsOption(const Invocation& invocation) {
  const std::optional<std::string> value = invocation.arguments.value("jobs");
  if (!value) return invocation.platform.processorCount();
  unsigned jobs = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, jobs);
  if (error != std::errc() || stop != end || jobs == 0 || jobs > 1024) {
    invocation.usageError("-j needs a number of maps from 1 to 1024, not '" +
                          printableText(*value) + "'");
    return std::nullopt;
  }
  return jobs;
}

}  // namespace keldorscan::keldormap
