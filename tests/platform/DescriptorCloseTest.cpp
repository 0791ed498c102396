// The rule for a close's outcome. This test program is linked with
// --wrap=close, so that a close can be made to report an error after it has
// released the descriptor, as Linux does when a close is interrupted or a
// file system reports a late write error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/PosixIo.hpp"
#include "platform/PosixPlatform.hpp"

namespace {

// The error that the next close reports once it has released the
// descriptor (0: its own outcome), and the number of closes since the last
// one was armed.
int nextCloseError = 0;
int closesSinceArmed = 0;

void armNextClose(int error) {
  nextCloseError = error;
  closesSinceArmed = 0;
}

}  // namespace

// The linker's --wrap=close gives these two names; they cannot be others.
extern "C" int __real_close(int fd);  // NOLINT(bugprone-reserved-identifier)

extern "C" int __wrap_close(int fd) {  // NOLINT(bugprone-reserved-identifier)
  const int error = nextCloseError;
  nextCloseError = 0;
  ++closesSinceArmed;
  const int result = __real_close(fd);
  if (error == 0 || result != 0) return result;
  errno = error;
  return -1;
}

namespace keldorscan {
namespace {

namespace fs = std::filesystem;

bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

struct CloseCase {
  const char* name;
  int error;  // reported by the close
  bool succeeds;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class DescriptorClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(DescriptorClose, ReleasesOnceAndFailsOnlyOnARealError) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  OwnedDescriptor descriptor(ends[1]);
  armNextClose(GetParam().error);
  EXPECT_EQ(descriptor.close(), GetParam().succeeds);
  EXPECT_EQ(closesSinceArmed, 1) << "the close was retried";
  EXPECT_FALSE(isOpen(ends[1]));
  ::close(ends[0]);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DescriptorClose,
                         ::testing::Values(CloseCase{"Closed", 0, true},
                                           CloseCase{"Interrupted", EINTR, true},
                                           CloseCase{"InputOutputError", EIO, false},
                                           CloseCase{"NoSpace", ENOSPC, false},
                                           CloseCase{"QuotaExceeded", EDQUOT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class InterruptedClose : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/keldorscan-close-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  TerminationSignals signals_;
  PosixPlatform platform_{signals_, PrinterQueues{}, "/tmp"};
  std::string directory_;
};

TEST_F(InterruptedClose, CompletesTheReport) {
  std::unique_ptr<ReportDestination> report = platform_.openReportFile(path("OUT.TXT"));
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->write(std::string_view("LINE\r\n")));
  armNextClose(EINTR);
  EXPECT_TRUE(report->close());
  std::ifstream in(path("OUT.TXT"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "LINE\r\n");
}

TEST_F(InterruptedClose, ClosesTheMapFile) {
  std::ofstream(path("map.pud")) << "map";
  MapFileOpening opening = platform_.openMapFile(path("map.pud"));
  ASSERT_NE(opening.file, nullptr);
  armNextClose(EINTR);
  EXPECT_TRUE(opening.file->close());
}

}  // namespace
}  // namespace keldorscan
