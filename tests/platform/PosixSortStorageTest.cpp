#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/PosixSortStorage.hpp"

namespace keldorscan {
namespace {

namespace fs = std::filesystem;

class PosixSortStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/keldorscan-storage-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string directory_;
};

TEST_F(PosixSortStorageTest, WorkFilesLeaveNoNameBehindAndReadBackWhatWasWritten) {
  PosixSortStorage storage(directory_);
  std::unique_ptr<SortWorkFile> file = storage.createWorkFile();
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(fs::is_empty(directory_));

  std::vector<std::uint8_t> bytes(100'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(file->append(bytes));
  ASSERT_TRUE(file->append(std::span(bytes).first(10)));
  std::vector<std::uint8_t> back(20);
  ASSERT_TRUE(file->readAt(99'990, back));
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(back[i], bytes[99'990 + i]);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(back[10 + i], bytes[i]);
  // Past the end: not every byte arrives.
  EXPECT_FALSE(file->readAt(100'000, back));
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(PosixSortStorageTest, NoWorkFileInAMissingDirectory) {
  PosixSortStorage storage(directory_ + "/missing");
  EXPECT_EQ(storage.createWorkFile(), nullptr);
}

TEST(SortWorkDirectory, TemporaryDirectoryOrTmp) {
  EXPECT_EQ(sortWorkDirectory(nullptr), "/tmp");
  EXPECT_EQ(sortWorkDirectory(""), "/tmp");
  EXPECT_EQ(sortWorkDirectory("/var/scratch"), "/var/scratch");
}

}  // namespace
}  // namespace keldorscan
