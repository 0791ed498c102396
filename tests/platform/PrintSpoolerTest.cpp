// The print job's process handling, with small shell commands standing in for
// the spooler client. The real client and server are exercised by the
// printer tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PrintSpooler.hpp"

namespace keldorscan {
namespace {

namespace fs = std::filesystem;

// Ignores SIGPIPE as the program does, and removes its scratch directory.
class PrintSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::signal(SIGPIPE, SIG_IGN);
    std::string pattern = (fs::temp_directory_path() / "keldorscan-spooler-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::signal(SIGPIPE, previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // True when this process has no child left, running or unreaped.
  static bool noChildLeft() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
  }

 private:
  fs::path dir_;
  void (*previous_)(int) = SIG_DFL;
};

// Every byte value, then a block larger than a pipe holds.
std::string reportBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  for (int i = 0; i < (300 << 10); ++i) bytes.push_back(static_cast<char>("\0\r\nx"[i % 4]));
  return bytes;
}

TEST_F(PrintSpoolerTest, DeliversEveryByteAndSucceedsWhenTheClientSucceeds) {
  auto spooler = PrintSpooler::start({"sh", "-c", "cat >\"$0\"", file("job")});
  ASSERT_NE(spooler, nullptr);
  const std::string bytes = reportBytes();
  ASSERT_TRUE(spooler->write(std::span(bytes).first(1000)));
  ASSERT_TRUE(spooler->write(std::span(bytes).subspan(1000)));
  EXPECT_TRUE(spooler->close());
  EXPECT_EQ(read(file("job")), bytes);
  EXPECT_TRUE(noChildLeft());
}

TEST_F(PrintSpoolerTest, PassesEachWordAsOneArgumentWithoutAShell) {
  auto spooler = PrintSpooler::start(
      {"sh", "-c", "printf '%s|' \"$@\" >\"$0\"", file("words"), "a b", "$HOME;x"});
  ASSERT_NE(spooler, nullptr);
  EXPECT_TRUE(spooler->close());
  EXPECT_EQ(read(file("words")), "a b|$HOME;x|");
}

struct FailingClient {
  const char* name;
  const char* script;
};

void PrintTo(const FailingClient& c, std::ostream* out) {
  *out << c.name;
}

class FailingClientTest : public PrintSpoolerTest,
                          public ::testing::WithParamInterface<FailingClient> {};

TEST_P(FailingClientTest, CloseFails) {
  auto spooler = PrintSpooler::start({"sh", "-c", GetParam().script});
  ASSERT_NE(spooler, nullptr);
  ASSERT_TRUE(spooler->write(std::string_view("one line\r\n")));
  EXPECT_FALSE(spooler->close());
  EXPECT_TRUE(noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Clients, FailingClientTest,
                         ::testing::Values(FailingClient{"NonZeroStatus", "cat >/dev/null; exit 1"},
                                           FailingClient{"KilledBySignal",
                                                         "cat >/dev/null; kill -TERM $$"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintSpoolerTest, WriteFailsOnceTheClientHasGone) {
  // The client never reads: more bytes than a pipe holds cannot all arrive.
  auto spooler = PrintSpooler::start({"sh", "-c", "exit 0"});
  ASSERT_NE(spooler, nullptr);
  const std::string bytes(4 << 20, 'x');
  EXPECT_FALSE(spooler->write(bytes));
  EXPECT_FALSE(spooler->write(std::string_view("x")));
  spooler.reset();
  EXPECT_TRUE(noChildLeft());
}

TEST_F(PrintSpoolerTest, StartFailsWhenTheClientIsNotFound) {
  EXPECT_EQ(PrintSpooler::start({"keldorscan-no-such-spooler-client"}), nullptr);
  EXPECT_EQ(PrintSpooler::start({file("missing")}), nullptr);
  EXPECT_TRUE(noChildLeft());
}

TEST_F(PrintSpoolerTest, AbandonedJobEndsTheClientWithoutSubmittingIt) {
  // A client that would submit what it read once its input ends, and one
  // that never reads nor ends by itself: neither may outlive the job.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"sh", "-c", "cat >/dev/null; echo submitted >\"$0\"",
                                 file("submitted")},
        std::vector<std::string>{"sleep", "600"}}) {
    auto spooler = PrintSpooler::start(command);
    ASSERT_NE(spooler, nullptr);
    ASSERT_TRUE(spooler->write(std::string_view("half a report\r\n")));
    const auto before = std::chrono::steady_clock::now();
    spooler.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    EXPECT_TRUE(noChildLeft());
  }
  EXPECT_FALSE(fs::exists(file("submitted")));
}

TEST(SpoolerCommand, NamesTheQueueOnlyWhenOneIsSet) {
  EXPECT_EQ(spoolerCommand(""), (std::vector<std::string>{"lp", "-s"}));
  EXPECT_EQ(spoolerCommand("a b;-x"), (std::vector<std::string>{"lp", "-s", "-d", "a b;-x"}));
}

TEST(PrinterQueues, EachDeviceHasItsOwnQueue) {
  const PrinterQueues queues{.prn = "p", .lpt1 = "one", .lpt2 = "two"};
  EXPECT_EQ(queues.queueFor(PrinterDevice::kPrn), "p");
  EXPECT_EQ(queues.queueFor(PrinterDevice::kLpt1), "one");
  EXPECT_EQ(queues.queueFor(PrinterDevice::kLpt2), "two");
}

}  // namespace
}  // namespace keldorscan
