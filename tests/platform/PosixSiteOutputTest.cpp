#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/PosixSiteOutput.hpp"
#include "platform/SiteMarker.hpp"

namespace keldorscan {
namespace {

namespace fs = std::filesystem;

// Why a step failed; empty when it did not.
template <typename T>
std::string failureOf(const Expected<T>& done) {
  return done ? std::string() : done.error().text;
}

// A site of files in folders two steps down, as a program might lay one
// out.
constexpr SiteLayout kLayout{.markerName = ".test-site",
                             .markerFirstLine = "test site\n",
                             .markerListLine = "written:\n",
                             .writtenWithoutList = nullptr,
                             .madeBy = "a test run",
                             .spreadDepth = 2};

class PosixSiteOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/keldormap-site-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    site_ = directory_ + "/site";
  }
  void TearDown() override { fs::remove_all(directory_); }

  // The names in the test's folder: the site and anything left beside it.
  std::set<std::string> namesBeside() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // A new site for `target`, with no maps named, by up to `workers`
  // threads; empty with `reason` set when there is none.
  static std::unique_ptr<SiteOutput> openSite(const std::string& target, std::string& reason,
                                              unsigned workers = 1) {
    Expected<std::unique_ptr<SiteOutput>> opened =
        PosixSiteOutput::open(target, {}, kLayout, nullptr, workers);
    reason = opened ? std::string() : opened.error().text;
    return opened ? std::move(*opened) : nullptr;
  }

  // A committed site holding `page` as index.html and maps/a.html.
  void makeSite(const std::string& page) {
    std::string reason;
    auto output = openSite(site_, reason);
    ASSERT_NE(output, nullptr) << reason;
    ASSERT_EQ(failureOf(output->writeFile("index.html", page)), "");
    ASSERT_EQ(failureOf(output->makeFolder("maps")), "");
    ASSERT_EQ(failureOf(output->writeFile("maps/a.html", page)), "");
    ASSERT_EQ(failureOf(output->commit()), "");
  }

  std::string directory_;
  std::string site_;
};

TEST_F(PosixSiteOutputTest, CommittedSiteTakesTheFolderAndNothingIsLeftBeside) {
  makeSite("first");
  EXPECT_EQ(content(site_ + "/index.html"), "first");
  EXPECT_TRUE(fs::exists(site_ + "/" + ".test-site"));
  EXPECT_EQ(namesBeside(), std::set<std::string>{"site"});

  // A second run replaces the site whole: the old files are gone.
  std::string reason;
  auto output = openSite(site_ + "/", reason);
  ASSERT_NE(output, nullptr) << reason;
  ASSERT_EQ(failureOf(output->writeFile("index.html", "second")), "");
  EXPECT_EQ(content(site_ + "/index.html"), "first");  // not before the commit
  ASSERT_EQ(failureOf(output->commit()), "");
  output.reset();
  EXPECT_EQ(content(site_ + "/index.html"), "second");
  EXPECT_FALSE(fs::exists(site_ + "/maps"));
  EXPECT_EQ(namesBeside(), std::set<std::string>{"site"});
}

TEST_F(PosixSiteOutputTest, ReusedFileIsTheOldSitesOwnAndListedAsTheRunsOwn) {
  makeSite("kept");
  EXPECT_EQ(fs::hard_link_count(site_ + "/index.html"), 1U);
  std::string reason;
  auto output = openSite(site_, reason);
  ASSERT_NE(output, nullptr) << reason;
  ASSERT_EQ(failureOf(output->makeFolder("maps")), "");
  ASSERT_EQ(failureOf(output->reuseFile("index.html")), "");
  // One file, linked into the new site before the old goes.
  EXPECT_EQ(fs::hard_link_count(site_ + "/index.html"), 2U);
  // A file the old site lacks, a name taken: refused, named.
  const std::string none = failureOf(output->reuseFile("maps/none.html"));
  EXPECT_NE(none.find("maps/none.html: not a file that the earlier run recorded"),
            std::string::npos)
      << none;
  EXPECT_NE(failureOf(output->reuseFile("index.html")), "");
  ASSERT_EQ(failureOf(output->commit()), "");
  output.reset();
  EXPECT_EQ(content(site_ + "/index.html"), "kept");
  EXPECT_EQ(fs::hard_link_count(site_ + "/index.html"), 1U);
  EXPECT_FALSE(fs::exists(site_ + "/maps/a.html"));
  // The reused file is listed as the run's own: a next run may replace the site.
  EXPECT_NE(content(site_ + "/" + ".test-site").find("\nindex.html\t"), std::string::npos);
  // And, taken by the next run again, it is still the earlier run's own.
  for (int run = 0; run < 2; ++run) {
    auto next = openSite(site_, reason);
    ASSERT_NE(next, nullptr) << reason;
    EXPECT_TRUE(next->holdsOldFile("index.html"));
    ASSERT_EQ(failureOf(next->reuseFile("index.html")), "");
    ASSERT_EQ(failureOf(next->commit()), "");
  }
  EXPECT_EQ(content(site_ + "/index.html"), "kept");
}

// A file of the earlier site is taken only while it is the one that run
// wrote, unchanged: whatever was done to it since, it is made anew.
TEST_F(PosixSiteOutputTest, ReusedFileIsTakenOnlyWhileAsTheEarlierRunLeftIt) {
  const std::string outside = directory_ + "/outside.html";
  const std::string page = site_ + "/maps/a.html";
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"unchanged", [] {}},
      {"cut", [&] { fs::resize_file(page, 2); }},
      {"written in place, its time set back",
       [&] {
         const auto time = fs::last_write_time(page);
         std::fstream(page, std::ios::in | std::ios::out | std::ios::binary) << "PAGE";
         fs::last_write_time(page, time);
       }},
      {"replaced by a hard link to a file outside",
       [&] {
         std::ofstream(outside) << "page";
         fs::remove(page);
         fs::create_hard_link(outside, page);
       }},
      {"given a second name outside", [&] { fs::create_hard_link(page, outside); }},
      {"replaced by a copy", [&] {
         fs::remove(page);
         std::ofstream(page) << "page";
       }}};
  for (const auto& [change, make] : changes) {
    SCOPED_TRACE(change);
    fs::remove_all(site_);
    fs::remove(outside);
    makeSite("page");
    make();
    std::string reason;
    auto output = openSite(site_, reason);
    ASSERT_NE(output, nullptr) << reason;
    ASSERT_EQ(failureOf(output->makeFolder("maps")), "");
    const bool unchanged = std::string_view(change) == "unchanged";
    EXPECT_EQ(output->holdsOldFile("maps/a.html"), unchanged);
    const std::string refused = failureOf(output->reuseFile("maps/a.html"));
    EXPECT_EQ(refused.empty(), unchanged) << refused;
    if (!unchanged) {
      EXPECT_NE(refused.find("maps/a.html: changed since the earlier run"), std::string::npos)
          << refused;
    }
    EXPECT_TRUE(output->holdsOldFile("index.html"));
  }
}

TEST_F(PosixSiteOutputTest, LinkPlantedInTheOldSiteIsNeitherTakenNorFollowed) {
  makeSite("old");
  const std::string outside = directory_ + "/outside";
  fs::create_directory(outside);
  std::ofstream(outside + "/a.html") << "not the site's";
  std::string reason;
  std::unique_ptr<SiteOutput> opened = openSite(site_, reason, 4);
  ASSERT_NE(opened, nullptr) << reason;
  // Links put in the old site once the run has begun: one for a page it
  // reuses, one for a folder.
  fs::remove(site_ + "/maps/a.html");
  fs::create_symlink(outside + "/a.html", site_ + "/maps/a.html");
  fs::create_directory_symlink(outside, site_ + "/maps/ab");
  SiteOutput& output = *opened;
  ASSERT_EQ(failureOf(output.makeFolder("maps")), "");
  // What the old site holds: regular files only.
  EXPECT_TRUE(output.holdsOldFile("index.html"));
  for (const char* path : {"maps/a.html", "maps/ab", "maps", "maps/none.html"}) {
    EXPECT_FALSE(output.holdsOldFile(path)) << path;
  }
  const std::string refused = failureOf(output.reuseFile("maps/a.html"));
  EXPECT_NE(refused.find("maps/a.html: changed since the earlier run"), std::string::npos)
      << refused;
  ASSERT_EQ(failureOf(output.commit()), "");
  opened.reset();
  // The old site is gone, and only it.
  EXPECT_EQ(namesBeside(), (std::set<std::string>{"outside", "site"}));
  EXPECT_FALSE(fs::exists(site_ + "/maps/a.html"));
  EXPECT_EQ(content(outside + "/a.html"), "not the site's");
}

TEST_F(PosixSiteOutputTest, OldSiteInFoldersTwoStepsDownIsRemovedWhole) {
  // Many folders, each with files and a folder of its own, removed by
  // several threads; the new site is left whole.
  std::string reason;
  auto first = openSite(site_, reason);
  ASSERT_NE(first, nullptr) << reason;
  ASSERT_EQ(failureOf(first->makeFolder("maps")), "");
  for (int folder = 0; folder < 40; ++folder) {
    const std::string name = "maps/" + std::to_string(folder);
    ASSERT_EQ(failureOf(first->makeFolder(name)), "");
    ASSERT_EQ(failureOf(first->makeFolder(name + "/deeper")), "");
    ASSERT_EQ(failureOf(first->writeFile(name + "/deeper/x.html", "deep")), "");
    for (int file = 0; file < 5; ++file) {
      ASSERT_EQ(failureOf(first->writeFile(name + "/" + std::to_string(file) + ".html", "old")),
                "");
    }
  }
  ASSERT_EQ(failureOf(first->commit()), "");
  first.reset();
  std::unique_ptr<SiteOutput> second = openSite(site_, reason, 6);
  ASSERT_NE(second, nullptr) << reason;
  ASSERT_EQ(failureOf(second->makeFolder("maps")), "");
  ASSERT_EQ(failureOf(second->makeFolder("maps/7")), "");
  ASSERT_EQ(failureOf(second->reuseFile("maps/7/3.html")), "");
  ASSERT_EQ(failureOf(second->commit()), "");
  second.reset();
  EXPECT_EQ(namesBeside(), std::set<std::string>{"site"});
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(site_)) {
    left.insert(fs::relative(entry.path(), site_).string());
  }
  EXPECT_EQ(left, (std::set<std::string>{".test-site", "maps", "maps/7", "maps/7/3.html"}));
  EXPECT_EQ(content(site_ + "/maps/7/3.html"), "old");
}

TEST_F(PosixSiteOutputTest, SiteNotCommittedLeavesTheOldOneAsItWas) {
  makeSite("old");
  {
    std::string reason;
    auto output = openSite(site_, reason);
    ASSERT_NE(output, nullptr) << reason;
    ASSERT_EQ(failureOf(output->writeFile("index.html", "half")), "");
    // A file written twice is a fault of the caller, not a replaced file.
    const std::string again = failureOf(output->writeFile("index.html", "again"));
    EXPECT_NE(again.find("index.html: File exists"), std::string::npos) << again;
  }
  EXPECT_EQ(content(site_ + "/index.html"), "old");
  EXPECT_EQ(content(site_ + "/maps/a.html"), "old");
  EXPECT_EQ(namesBeside(), std::set<std::string>{"site"});
}

TEST_F(PosixSiteOutputTest, FolderOfOtherFilesOrAFileIsNeverReplaced) {
  fs::create_directory(site_);
  std::ofstream(site_ + "/thesis.txt") << "years of work";
  std::ofstream(directory_ + "/plain") << "a file";
  const std::pair<std::string, std::string> cases[] = {
      {site_, "/site: holds thesis.txt and no .test-site, the list that a test run keeps"},
      {directory_ + "/plain", "Not a directory"},
      {directory_ + "/no/such/parent", "No such file or directory"},
  };
  for (const auto& [target, message] : cases) {
    std::string reason;
    EXPECT_EQ(openSite(target, reason), nullptr) << target;
    EXPECT_NE(reason.find(message), std::string::npos) << reason;
  }
  EXPECT_EQ(content(site_ + "/thesis.txt"), "years of work");
  EXPECT_EQ(namesBeside(), (std::set<std::string>{"plain", "site"}));
}

TEST_F(PosixSiteOutputTest, EmptyFolderAndLinkedSiteAreReplacedInPlace) {
  fs::create_directory(site_);
  makeSite("in the empty folder");
  EXPECT_EQ(content(site_ + "/index.html"), "in the empty folder");

  // Through a symbolic link: the link stays, the site it points at changes.
  const std::string link = directory_ + "/published";
  fs::create_directory_symlink("site", link);
  std::string reason;
  auto output = openSite(link, reason);
  ASSERT_NE(output, nullptr) << reason;
  ASSERT_EQ(failureOf(output->writeFile("index.html", "through the link")), "");
  ASSERT_EQ(failureOf(output->commit()), "");
  output.reset();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(content(site_ + "/index.html"), "through the link");
  EXPECT_EQ(namesBeside(), (std::set<std::string>{"published", "site"}));
}

// The marker's lines, written by hand: a name with its escapes, then a
// file's record after a tab.
TEST(SiteMarker, LinesAreWrittenAndReadBackAsARunWritesThem) {
  const FileRecord record{
      .inode = 12, .size = 3456, .changedSeconds = 1700000000, .changedNanoseconds = 42};
  const struct {
    std::string_view name;
    std::optional<FileRecord> record;
    std::string_view line;
  } lines[] = {
      {"maps/", std::nullopt, "maps/\n"},
      {"index.html", record, "index.html\t12 3456 1700000000.000000042\n"},
      {"a\\b\tc\nd.pud", record, "a\\\\b\\tc\\nd.pud\t12 3456 1700000000.000000042\n"},
      {"old.html", std::nullopt, "old.html\n"},
  };
  for (const auto& c : lines) {
    std::string text;
    appendMarkerLine(text, c.name, c.record);
    EXPECT_EQ(text, c.line) << c.name;
    const std::optional<MarkerLine> read =
        parseMarkerLine(std::string_view(text).substr(0, text.size() - 1));
    ASSERT_TRUE(read.has_value()) << c.line;
    EXPECT_EQ(read->name, c.name);
    EXPECT_EQ(read->record, c.record) << c.line;
  }
  // Lines that no run writes.
  for (const std::string_view line :
       {"", "a\\x", "a\\", "maps/\t12 3456 1700000000.000000042", "a\t12 3456 1700000000.42",
        "a\t12 3456", "a\t12 3456 1700000000.1000000000", "a\t-1 3456 1700000000.000000042",
        "a\t12 3456 1700000000.000000042 "}) {
    EXPECT_FALSE(parseMarkerLine(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace keldorscan
