#pragma once

#include <memory>
#include <string>

#include "platform/SiteOutput.hpp"

namespace keldorscan {

// A site built in a new folder beside the target folder (".NAME.new-XXXXXX",
// in the same file system) and swapped in by one rename when committed. A
// target that exists must be a folder that is empty or holds a site made by
// this program (it has the marker file), so that a mistyped -o never
// replaces someone's other files. The new folder is removed when the output
// goes without being committed, and the old site after a commit.
class PosixSiteOutput final : public SiteOutput {
 public:
  // The marker file at the top of every site, which allows a later run to
  // replace it.
  static constexpr const char* kMarkerName = ".keldormap-catalog";

  // Empty, with `reason` set, when the target cannot take a new site.
  static std::unique_ptr<PosixSiteOutput> open(const std::string& name, std::string& reason);
  ~PosixSiteOutput() override;
  PosixSiteOutput(const PosixSiteOutput&) = delete;
  PosixSiteOutput& operator=(const PosixSiteOutput&) = delete;

  bool writeFile(std::string_view path, std::string_view bytes, std::string& reason) override;
  std::unique_ptr<Output> createFile(std::string_view path, std::string& reason) override;
  bool makeFolder(std::string_view path, std::string& reason) override;
  bool commit(std::string& reason) override;

 private:
  PosixSiteOutput(std::string target, std::string building, int folder);
  // A new file in the new site, open for writing; -1 with `reason` set.
  int openNewFile(std::string_view path, std::string& reason);

  std::string target_;    // the site's folder, symbolic links resolved
  std::string building_;  // the new folder while it is built
  int folder_;            // the new folder, open
  bool committed_ = false;
};

}  // namespace keldorscan
