#pragma once

#include <cstdint>
#include <string>

#include "platform/PosixMapInput.hpp"
#include "platform/PosixSortStorage.hpp"
#include "platform/StandardDescriptors.hpp"
#include "platform/ToolPlatform.hpp"

namespace keldorscan {

class TerminationCleanup;

// The real operating system for keldormap. Standard input that is not a
// regular file (and a pipe named as a map) is held in an unnamed file in
// `temporaryDirectory` while it is read, up to `heldInputLimit` bytes.
// `closed` says which standard descriptors were closed when the program
// started: output to one of them fails, and says so. With `cleanup`, what
// the outputs are making is removed should a terminating signal end the
// run.
class PosixToolPlatform final : public ToolPlatform {
 public:
  PosixToolPlatform(std::string temporaryDirectory, ClosedStandardDescriptors closed,
                    TerminationCleanup* cleanup = nullptr,
                    std::uint64_t heldInputLimit = HeldInput::kLimit);
  ~PosixToolPlatform() override;

  Expected<OpenedMap> openMap(const std::string& path) override;
  Expected<OpenedMap> openStandardInput() override;
  std::optional<FileStamp> fileStamp(const std::string& path) override;
  Expected<std::string> readPathList(const std::string& name, std::size_t most) override;
  PathKind pathKind(const std::string& path) override;
  std::optional<FileIdentity> fileIdentity(const std::string& path) override;
  std::optional<FileIdentity> standardIdentity(StandardStream which) override;
  void findFiles(const std::string& directory, std::string_view suffix, bool followLinks,
                 DirectoryWalk& walk) override;
  Output& standardOutput() override;
  bool standardOutputIsTerminal() override;
  bool errorOutputIsTerminal() override;
  void writeError(std::string_view text) override;
  Expected<std::unique_ptr<Output>> createOutputFile(const std::string& path,
                                                     OutputNaming naming) override;
  Expected<std::unique_ptr<SiteOutput>> createSite(const std::string& folder,
                                                   std::span<const std::string> maps,
                                                   const SiteLayout& layout,
                                                   unsigned workers) override;
  unsigned processorCount() override;
  void startingThreads() override;
  SortStorage& sortStorage() override { return sortStorage_; }

 private:
  std::string temporaryDirectory_;
  HeldInput heldInput_;
  ClosedStandardDescriptors closed_;
  TerminationCleanup* cleanup_;
  PosixSortStorage sortStorage_;
  std::unique_ptr<Output> standardOutput_;
};

}  // namespace keldorscan
