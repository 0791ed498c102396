#include <gtest/gtest.h>

#include "classic/ReportWriter.hpp"
#include "common/FatalError.hpp"
#include "run/ReportOpening.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using testing::MemoryReport;

std::string written(const std::string& line) {
  std::string bytes;
  ReportWriter writer(std::make_unique<MemoryReport>(bytes));
  writer.line().clear();
  writer.line().placeText(1, line);
  writer.writeReportLine();
  writer.closeReport();
  return bytes;
}

TEST(ReportWriterLines, DropTrailingBlanksMarkControlBytesAndEndInCrLf) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    std::string bytes;
  };
  const Case cases[] = {
      {"", "\r\n"},
      {"A  B   ", "A  B\r\n"},
      {" \t x", " \0\t x\r\n"s},
      {"a\0b"s, "a\0\0b\r\n"s},
      {"\x1f\x20\x7f\xff", "\0\x1f\x20\x7f\xff\r\n"s},
      // Lines of eight bytes and more are scanned a word at a time: a control
      // byte (in octal) from 1 to 31 at either end of the first word, in its
      // middle, and in a later word.
      {"\020bcdefgh", "\0\020bcdefgh\r\n"s},
      {"abcdefg\037ijk", "abcdefg\0\037ijk\r\n"s},
      {"abc\001efgh", "abc\0\001efgh\r\n"s},
      {"abcdefghijklmn\033pq", "abcdefghijklmn\0\033pq\r\n"s},
      {std::string(132, 'z'), std::string(132, 'z') + "\r\n"},
      {std::string(140, 'z'), std::string(132, 'z') + "\r\n"},
      // Whole lines are scanned sixteen columns at a time: a control byte in
      // the block where the text ends, in a whole block before it, in the
      // four columns after the last whole block, and bytes from 128 up,
      // which are no control bytes, in whole blocks.
      {std::string(50, 'u') + "\x01", std::string(50, 'u') + "\0\x01\r\n"s},
      {std::string(47, 'u') + "\x1f" + std::string(40, 'v'),
       std::string(47, 'u') + "\0\x1f"s + std::string(40, 'v') + "\r\n"},
      {std::string(130, 'w') + "\x09w", std::string(130, 'w') + "\0\x09w\r\n"s},
      {std::string(131, ' ') + "x", std::string(131, ' ') + "x\r\n"},
      {std::string(48, '\x80') + std::string(16, '\xff'),
       std::string(48, '\x80') + std::string(16, '\xff') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(written(c.line), c.bytes);
  }
}

TEST(ReportWriterLines, WritingLeavesTheLineAsItWas) {
  std::string bytes;
  ReportWriter writer(std::make_unique<MemoryReport>(bytes));
  writer.line().placeText(3, "x");
  writer.writeReportLine();
  writer.writeReportLine();
  writer.closeReport();
  EXPECT_EQ(bytes, "  x\r\n  x\r\n");
}

TEST(ReportWriterFailures, WriteAndCloseFailuresAreFatal) {
  std::string bytes;
  auto report = std::make_unique<MemoryReport>(bytes);
  report->capacity = 1000;
  ReportWriter writer(std::move(report));
  writer.line().placeText(1, std::string(100, 'x'));
  try {
    // Output is buffered: the failure shows when a block is handed over.
    for (int i = 0; i < 1000; ++i) writer.writeReportLine();
    writer.closeReport();
    FAIL() << "the write failure went unnoticed";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.error, FatalError::kReportWriteFailed);
  }

  auto closing = std::make_unique<MemoryReport>(bytes);
  closing->closeSucceeds = false;
  ReportWriter closer(std::move(closing));
  try {
    closer.closeReport();
    FAIL() << "the close failure went unnoticed";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.error, FatalError::kReportCloseFailed);
  }
}

TEST(PrinterNames, AreTheThreeDeviceNamesFollowedOnlyByBlanks) {
  const auto isPrinter = [](const std::string& name) {
    std::string field = name;
    field.resize(64, ' ');
    PrinterDevice device{};
    return run::isPrinterName(field, device);
  };
  EXPECT_TRUE(isPrinter("PRN"));
  EXPECT_TRUE(isPrinter("LPT1"));
  EXPECT_TRUE(isPrinter("LPT2"));
  EXPECT_FALSE(isPrinter("PRN:"));
  EXPECT_FALSE(isPrinter("PRN.TXT"));
  EXPECT_FALSE(isPrinter("LPT3"));
  EXPECT_FALSE(isPrinter("prn"));  // the dialogue upper-cases first
  EXPECT_FALSE(isPrinter("PRN X"));
  EXPECT_FALSE(isPrinter(" PRN"));
}

}  // namespace
}  // namespace keldorscan
