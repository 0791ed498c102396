#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/SiteOutput.hpp"

namespace keldorscan::testing {

// A site kept in memory: its files by path, its folders, and whether it was
// committed. A path named in `refused` cannot be written.
class MemorySiteOutput final : public SiteOutput {
 public:
  bool writeFile(std::string_view path, std::string_view bytes, std::string& reason) override {
    const std::lock_guard lock(mutex_);
    const std::string name(path);
    if (refused.count(name) > 0 || files.count(name) > 0) {
      reason = name + ": refused";
      return false;
    }
    files[name] = std::string(bytes);
    return true;
  }
  bool makeFolder(std::string_view path, std::string& /*reason*/) override {
    const std::lock_guard lock(mutex_);
    folders.insert(std::string(path));
    return true;
  }
  bool commit(std::string& reason) override {
    if (refuseCommit) {
      reason = "commit refused";
      return false;
    }
    committed = true;
    return true;
  }

  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::set<std::string> refused;
  bool refuseCommit = false;
  bool committed = false;

 private:
  std::mutex mutex_;
};

}  // namespace keldorscan::testing
