#pragma once

#include <map>
#include <memory>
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
  Expected<> writeFile(std::string_view path, std::string_view bytes) override {
    const std::lock_guard lock(mutex_);
    const std::string name(path);
    if (refused.count(name) > 0 || files.count(name) > 0) return failWith(name + ": refused");
    files[name] = std::string(bytes);
    return {};
  }
  Expected<std::unique_ptr<Output>> createFile(std::string_view path) override;
  Expected<> reuseFile(std::string_view path) override {
    const std::string name(path);
    const auto found = old.find(name);
    if (found == old.end()) return failWith(name + ": not in the old site");
    std::string bytes = found->second;
    Expected<> written = writeFile(path, bytes);
    if (written) {
      const std::lock_guard lock(mutex_);
      reused.insert(name);
    }
    return written;
  }
  bool holdsOldFile(std::string_view path) override { return old.count(std::string(path)) > 0; }
  Expected<> makeFolder(std::string_view path) override {
    const std::lock_guard lock(mutex_);
    folders.insert(std::string(path));
    return {};
  }
  Expected<> commit() override {
    if (refuseCommit) return failWith("commit refused");
    committed = true;
    return {};
  }

  std::map<std::string, std::string> files;
  std::map<std::string, std::string> old;  // the site being replaced
  std::set<std::string> reused;            // the files taken from it
  std::set<std::string> folders;
  std::set<std::string> refused;
  bool refuseCommit = false;
  bool committed = false;

 private:
  std::mutex mutex_;
};

// A file of the site written piece by piece: it takes its place among the
// site's files when committed.
class MemorySiteFile final : public Output {
 public:
  MemorySiteFile(MemorySiteOutput& site, std::string path) : site_(site), path_(std::move(path)) {}
  bool write(std::span<const char> bytes) override {
    bytes_.append(bytes.data(), bytes.size());
    return true;
  }
  bool commit() override { return site_.writeFile(path_, bytes_).has_value(); }
  std::string failure() const override { return path_ + ": refused"; }

 private:
  MemorySiteOutput& site_;
  std::string path_;
  std::string bytes_;
};

inline Expected<std::unique_ptr<Output>> MemorySiteOutput::createFile(std::string_view path) {
  if (refused.count(std::string(path)) > 0) return failWith(std::string(path) + ": refused");
  return std::make_unique<MemorySiteFile>(*this, std::string(path));
}

}  // namespace keldorscan::testing
