/*
 * Runs the whole driver on an in-memory platform and checks the returned status, the console text
 * and the reports left behind. Each run gets a map named "m" and a report name as arguments, with
 * one failure switched on beforehand. A map that fails to open or close ends in 255, while a
 * report that fails to open is a fatal stop with 32 and a message on the error output. The name
 * helpers tested last also build the expected open-error text.
 */
#include <gtest/gtest.h>

#include "fixtures/MapBuilder.hpp"
#include "run/NameField.hpp"
#include "run/RunDriver.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using fixtures::text;
using testing::MemoryPlatform;

TEST(RunDriver, MapFileCloseFailureEndsWithStatus255AfterCompletion) {
  // Closing is the only thing that differs: the in-memory file says it failed.
  class FailingClosePlatform : public Platform {
   public:
    Console& console() override { return inner.console(); }
    bool isExistingFile(const std::string& name) override { return inner.isExistingFile(name); }
    MapFileOpening openMapFile(const std::string& name) override {
      MapFileOpening opening = inner.openMapFile(name);
      // The cast relies on the inner platform handing out in-memory files, and the dereference on
      // the open having succeeded, which holds because "m" is present.
      static_cast<testing::MemoryMapFile&>(*opening.file).closeSucceeds = false;
      return opening;
    }
    std::unique_ptr<ReportDestination> openReportFile(const std::string& name) override {
      return inner.openReportFile(name);
    }
    std::unique_ptr<ReportDestination> openPrinter(PrinterDevice device) override {
      return inner.openPrinter(device);
    }
    SortStorage& sortStorage() override { return inner.sortStorage(); }
    MemoryPlatform inner;
  } platform;
  platform.inner.mapFiles["m"] = text("abc");
  const std::vector<std::string> arguments = {"m", "r"};
  EXPECT_EQ(run::runKeldorscan(platform, arguments), 255);
  // The completion line is still the last output, so the failed close shows in the status alone.
  EXPECT_TRUE(platform.inner.memoryConsole().output.ends_with("COMPLETED. PRESS ENTER TO EXIT\n"));
  // The argument "r" arrives as "R" because the last name component is upper-cased.
  EXPECT_EQ(platform.inner.reports["R"].size(), 2u + 3 * 26);
}

TEST(RunDriver, OpenErrorShowsTheStatusOfEachCause) {
  const std::pair<OpenError, const char*> causes[] = {
      {OpenError::kFileNotFound, "+4605"},     {OpenError::kDirectoryNotFound, "+4601"},
      {OpenError::kAccessDenied, "+4613"},     {OpenError::kInUse, "+4657"},
      {OpenError::kTooManyOpenFiles, "+4606"}, {OpenError::kWriteProtected, "+4622"},
      {OpenError::kDriveNotReady, "+4625"},    {OpenError::kInvalidName, "+4596"},
      {OpenError::kOtherFailure, "+4616"},
  };
  for (const auto& [cause, shown] : causes) {
    SCOPED_TRACE(shown);
    MemoryPlatform platform;
    platform.mapFiles["m"] = text("abc");
    // The map does exist, so the status shown comes from the injected cause and not from a missing
    // file.
    platform.failingOpens["m"] = cause;
    const std::vector<std::string> arguments = {"m", "r"};
    EXPECT_EQ(run::runKeldorscan(platform, arguments), 255);
    EXPECT_TRUE(platform.memoryConsole().output.ends_with(
        " \nERROR OPENING FILE " + run::makeNameField("m") + "\nFILE STATUS IS: " + shown + "\n"));
    // The driver stops before it creates a report.
    EXPECT_TRUE(platform.reports.empty());
  }
}

TEST(RunDriver, ReportOpenFailureIsTheFatalStop) {
  MemoryPlatform platform;
  platform.mapFiles["m"] = text("abc");
  platform.reportOpenFails = true;
  const std::vector<std::string> arguments = {"m", "r"};
  EXPECT_EQ(run::runKeldorscan(platform, arguments), 32);
  EXPECT_EQ(platform.memoryConsole().errors, "\nRun time error number: 001 \n");
  EXPECT_FALSE(platform.memoryConsole().output.ends_with("COMPLETED. PRESS ENTER TO EXIT\n"));
}

TEST(NameFields, UpperCaseOnlyTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"out.txt", "OUT.TXT"},
      {"reports/map.txt", "reports/MAP.TXT"},
      {"/tmp/a/b/prn", "/tmp/a/b/PRN"},
      {"dir/ x/y", "dir/ X/Y"},  // past the first blank the whole rest is upper-cased
      {"lpt1", "LPT1"},
  };
  for (const auto& [given, converted] : cases) {
    // Both sides pass through makeNameField, so any padding is compared as well.
    std::string name = run::makeNameField(given);
    run::upperCaseLastComponent(name);
    EXPECT_EQ(name, run::makeNameField(converted)) << given;
  }
}

}  // namespace
}  // namespace keldorscan
