/*
 * Checks the sort's work files against a real file system. Each fixture test gets a fresh
 * temporary folder, makes a storage on it and works through the file that the storage hands out; a
 * failed call on either shows up as text in the storage's failure(). The last test needs no
 * folder: it checks how the work folder is chosen from a setting that may be null or empty.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>

#include "platform/PosixSortStorage.hpp"

namespace keldorscan {
namespace {

namespace fs = std::filesystem;

class PosixSortStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the folder's name is known only after the call.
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
  // The file is open here yet has no name, so a run that ends early leaves nothing to remove.
  EXPECT_TRUE(fs::is_empty(directory_));

  std::vector<std::uint8_t> bytes(100'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(file->append(bytes));
  ASSERT_TRUE(file->append(std::span(bytes).first(10)));
  std::vector<std::uint8_t> back(20);
  // The file holds 100,010 bytes, so these 20 straddle the two appends: ten end the first, ten are
  // the second.
  ASSERT_TRUE(file->readAt(99'990, back));
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(back[i], bytes[99'990 + i]);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(back[10 + i], bytes[i]);
  // Past the end: not every byte arrives.
  EXPECT_FALSE(file->readAt(100'000, back));
  EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(PosixSortStorageTest, NoWorkFileInAMissingDirectory) {
  PosixSortStorage storage(directory_ + "/missing");
  EXPECT_EQ(storage.failure(), "");
  EXPECT_EQ(storage.createWorkFile(), nullptr);
  // The failure names where the work files go and the system's reason.
  EXPECT_EQ(storage.failure(),
            "no work file can be made in " + directory_ + "/missing: No such file or directory");
}

TEST_F(PosixSortStorageTest, AFailedWriteOrReadNamesTheWorkFolderAndTheReason) {
  PosixSortStorage storage(directory_);
  std::unique_ptr<SortWorkFile> file = storage.createWorkFile();
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> back(4);
  // Nothing has been written, so the read comes up short without a system error, and the message
  // gives no reason.
  EXPECT_FALSE(file->readAt(0, back));
  EXPECT_EQ(storage.failure(), "a work file in " + directory_ + " could not be read back");
  // A file-size limit: the write fails with EFBIG, which is named.
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  struct sigaction ignored {};
  // By default SIGXFSZ would end the test program; ignored, it lets the write return its error.
  ignored.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignored, &before), 0);
  // Only the soft limit drops, since an unprivileged process could not raise a lowered hard limit
  // again.
  const struct rlimit limit { .rlim_cur = 16, .rlim_max = was.rlim_max };
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The result is kept and checked only after the process-wide limit and signal action are
  // restored.
  const bool appended = file->append(std::vector<std::uint8_t>(64));
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(appended);
  EXPECT_EQ(storage.failure(),
            "a work file in " + directory_ + " could not be written: File too large");
}

TEST(SortWorkDirectory, TemporaryDirectoryOrTmp) {
  EXPECT_EQ(sortWorkDirectory(nullptr), "/tmp");
  EXPECT_EQ(sortWorkDirectory(""), "/tmp");
  EXPECT_EQ(sortWorkDirectory("/var/scratch"), "/var/scratch");
}

}  // namespace
}  // namespace keldorscan
