// The print job's process handling, with small shell commands standing in for
// the spooler client. The real client and server are exercised by the
// printer tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

#include "platform/PosixIo.hpp"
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
  // A job that keeps the report in an unnamed file of the scratch directory
  // and starts `command` (its first word found on PATH) at the close.
  std::unique_ptr<PrintSpooler> startAtClose(const std::vector<std::string>& command) const {
    const int reportFile = openUnnamedFile(dir_.string());
    EXPECT_GE(reportFile, 0);
    const std::optional<std::string> program = findProgram(command.front(), std::getenv("PATH"));
    EXPECT_TRUE(program.has_value());
    return PrintSpooler::startAtClose(program.value_or(""), command, reportFile);
  }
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

TEST_P(FailingClientTest, CloseFailsWhenStartedAtTheClose) {
  auto spooler = startAtClose({"sh", "-c", GetParam().script});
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

TEST_F(PrintSpoolerTest, StartedAtTheCloseTheClientReadsTheWholeReport) {
  // The client records that it ran: it must not have, before the close.
  auto spooler = startAtClose({"sh", "-c", "cat >\"$0\"", file("job")});
  const std::string bytes = reportBytes();
  ASSERT_TRUE(spooler->write(std::span(bytes).first(1000)));
  ASSERT_TRUE(spooler->write(std::span(bytes).subspan(1000)));
  EXPECT_TRUE(noChildLeft());
  EXPECT_FALSE(fs::exists(file("job")));
  EXPECT_TRUE(spooler->close());
  EXPECT_EQ(read(file("job")), bytes);
  EXPECT_TRUE(noChildLeft());
  // Nothing of the report's file is left in its directory.
  fs::remove(file("job"));
  EXPECT_TRUE(fs::is_empty(file("")));
}

TEST_F(PrintSpoolerTest, AnAbandonedJobStartedAtTheCloseNeverStartsTheClient) {
  auto spooler =
      startAtClose({"sh", "-c", "cat >/dev/null; echo submitted >\"$0\"", file("submitted")});
  ASSERT_TRUE(spooler->write(std::string_view("half a report\r\n")));
  spooler.reset();
  EXPECT_TRUE(noChildLeft());
  EXPECT_TRUE(fs::is_empty(file("")));
}

TEST_F(PrintSpoolerTest, StartedAtTheCloseFailsWhenTheFileOrTheClientFails) {
  // A report file that takes no bytes: the write fails.
  auto full = PrintSpooler::startAtClose("/bin/sh", {"sh", "-c", "cat >/dev/null"},
                                         ::open("/dev/full", O_RDWR | O_CLOEXEC));
  EXPECT_FALSE(full->write(std::string_view("line\r\n")));
  // A client gone since it was found: the close fails.
  auto gone = PrintSpooler::startAtClose(file("gone"), {"gone"}, openUnnamedFile(file("")));
  ASSERT_TRUE(gone->write(std::string_view("line\r\n")));
  EXPECT_FALSE(gone->close());
  EXPECT_TRUE(noChildLeft());
}

TEST_F(PrintSpoolerTest, FindProgramTakesTheFirstExecutableFileOnThePath) {
  fs::create_directories(file("plain"));
  fs::create_directories(file("folder/lp"));
  fs::create_directories(file("tool"));
  for (const char* name : {"plain/lp", "tool/lp"}) std::ofstream(file(name)) << "#!/bin/sh\n";
  ASSERT_EQ(::chmod(file("tool/lp").c_str(), 0755), 0);
  const std::string path = file("missing") + ":" + file("plain") + ":" + file("folder") + ":" +
                           file("tool") + ":" + file("plain");
  EXPECT_EQ(findProgram("lp", path.c_str()), file("tool/lp"));
  EXPECT_EQ(findProgram("lp", (file("plain") + ":" + file("folder")).c_str()), std::nullopt);
  // A name with a slash is not looked up.
  EXPECT_EQ(findProgram(file("tool/lp"), ""), file("tool/lp"));
  EXPECT_EQ(findProgram(file("plain/lp"), path.c_str()), std::nullopt);
  // Without a value the system's default path is searched.
  EXPECT_EQ(findProgram("sh", nullptr), "/bin/sh");
  EXPECT_EQ(findProgram("", path.c_str()), std::nullopt);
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
