#include "keldormap/text/MapBuild.hpp"

// RAPIDJSON_SSE2 stays undefined, as where RapidJSON writes.
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/CodePage437.hpp"
#include "common/Utf8.hpp"
#include "keldormap/cli/CommandIo.hpp"
#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/text/BuildPlan.hpp"
#include "keldormap/text/DocumentExcerpt.hpp"
#include "keldormap/text/DocumentHandler.hpp"
#include "keldormap/text/DocumentStream.hpp"
#include "keldormap/text/MapJudgement.hpp"

namespace keldorscan::keldormap {

namespace {

using build::DocumentHandler;
using build::DocumentReader;
using build::kBlockSize;
using build::ValueTooLong;

// A fault in the document's JSON at byte `offset`: its line and column, the
// message, and the line with a caret under the column.
std::string syntaxFault(MapFile& document, std::uint64_t size, std::uint64_t offset,
                        std::string_view message) {
  const std::string excerpt = documentExcerpt(document, size, offset);
  const std::size_t end = excerpt.find('\n');
  return excerpt.substr(0, end) + ": " + std::string(message) + excerpt.substr(end);
}

// The byte at `offset` of the document, when it has one.
std::optional<char> documentByte(MapFile& document, std::uint64_t size, std::uint64_t offset) {
  if (offset >= size) return std::nullopt;
  std::uint8_t byte = 0;
  if (document.readAt(offset, std::span(&byte, 1)).count != 1) return std::nullopt;
  return static_cast<char>(byte);
}

constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseValidateEncodingFlag;

// One reading of the whole document: whether its JSON parsed, false with a
// fault, or where the reading was stopped. Fails where the document could
// not be read to its end, with the line that says so, `name` first.
Expected<bool> readDocument(MapFile& document, std::string_view name, std::uint64_t size,
                            DocumentHandler& handler, BuildFaults& faults) {
  DocumentStream stream(document, size);
  handler.attach(document, size, stream);
  const auto unreadable = [&] {
    return failWith(std::string(name) +
                    ": the document could not be read to its end: no map written");
  };
  DocumentReader reader;
  rapidjson::ParseResult result;
  try {
    result = reader.Parse<kParseFlags>(stream, handler);
  } catch (const ValueTooLong&) {
    if (stream.failed()) return unreadable();
    handler.faultAtNextValue("a string or number of more than " +
                             std::to_string(document::kLongestString) +
                             " characters, longer than any a document holds (a long text or "
                             "hex is an array of strings)");
    return false;
  }
  if (stream.failed()) return unreadable();
  if (result.IsError()) {
    const rapidjson::ParseErrorCode code = result.Code();
    if (code == rapidjson::kParseErrorTermination) return false;
    if (code == rapidjson::kParseErrorNumberTooBig) {
      handler.faultAtNextValue("a number too large for any value of a map");
    } else if (documentByte(document, size, result.Offset()) == '\0') {
      faults.add(syntaxFault(document, size, result.Offset(),
                             "a NUL byte, which a JSON document does not hold"));
    } else {
      faults.add(syntaxFault(document, size, result.Offset(), rapidjson::GetParseError_En(code)));
    }
    return false;
  }
  // The reader stops at a NUL byte as at the end.
  if (stream.Tell() < size) {
    faults.add(syntaxFault(document, size, stream.Tell(),
                           "a NUL byte, which a JSON document does not hold: the document "
                           "ends before it, or nothing may follow it"));
    return false;
  }
  handler.finish();
  return true;
}

// A map held in memory, as a file for the decoder to judge.
class HeldMap final : public MapFile {
 public:
  explicit HeldMap(std::span<const char> bytes) : bytes_(bytes) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= bytes_.size()) return {};
    const std::size_t count = std::min(into.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return {count, false};
  }
  bool close() override { return true; }

 private:
  std::span<const char> bytes_;
};

// The map made in a work file: the bytes go there as the second reading
// makes them, and are read back to be judged and then handed on.
class ScratchMap final : public ByteSink, public MapFile {
 public:
  explicit ScratchMap(std::unique_ptr<SortWorkFile> file) : file_(std::move(file)) {}

  bool write(std::span<const char> bytes) override {
    if (!file_->append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
      return false;
    }
    size_ += bytes.size();
    return true;
  }
  std::string failure() const override { return {}; }

  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= size_) return {};
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    if (!file_->readAt(offset, into.first(count))) return {0, true};
    return {count, false};
  }
  bool close() override { return true; }

  std::uint64_t size() const { return size_; }

 private:
  std::unique_ptr<SortWorkFile> file_;
  std::uint64_t size_ = 0;
};

}  // namespace

Expected<> buildMap(MapFile& document, std::string_view name, std::uint64_t size, ByteSink& out,
                    BuildReport& report, const BuildOptions& options) {
  const auto told = [&](std::string_view line) {
    return failWith(std::string(name) + ": " + std::string(line));
  };
  // (Problems found in a map that could not be read back whole are no
  // judgement of it.)
  const auto scratchFailed = [&] {
    report.problems = {};
    const std::string why = options.scratch != nullptr ? options.scratch->failure() : "";
    return told("the map could not be made in a work file" +
                (why.empty() ? std::string() : ": " + printableText(why)) + ": no map written");
  };
  // Told by the report's faults, or by the output's commit.
  const auto toldElsewhere = [] { return failWith({}); };

  PlanStore plans(options.scratch);
  BuildFaults& faults = report.faults;
  DocumentHandler check(faults, plans, options.mapHeldWhole);
  // (A document that does not parse has its faults.)
  if (Expected<bool> read = readDocument(document, name, size, check, faults); !read) {
    return tl::unexpected(std::move(read.error()));
  }
  if (plans.failed()) return scratchFailed();
  if (faults.count > 0) return toldElsewhere();
  // Whether the map is fit to write, or why not.
  const auto judged = [&](MapFile& map, std::uint64_t mapSize) -> Expected<> {
    if (!judgeBuiltMap(map, mapSize, plans, report.problems)) return scratchFailed();
    if (report.problems.count > 0 && !options.allowProblems) {
      return told("the map would have " + problemCount(report.problems.count) +
                  ": no map written (--allow-problems writes it)");
    }
    return {};
  };
  if (check.heldWhole()) {
    HeldMap held(check.heldMap());
    if (Expected<> fit = judged(held, check.heldMap().size()); !fit) return fit;
    if (!out.write(check.heldMap())) return toldElsewhere();
    return {};
  }

  std::unique_ptr<SortWorkFile> file =
      options.scratch != nullptr ? options.scratch->createWorkFile() : nullptr;
  if (!file) return scratchFailed();
  ScratchMap scratch(std::move(file));
  BuildFaults again;
  DocumentHandler write(again, plans, scratch);
  Expected<bool> read = readDocument(document, name, size, write, again);
  if (write.outputFailed() || !write.flush()) return scratchFailed();
  if (!read) return tl::unexpected(std::move(read.error()));
  if (!*read || again.count > 0 || !write.matchedPlans()) {
    return told("the document changed while it was read: no map written");
  }
  if (Expected<> fit = judged(scratch, scratch.size()); !fit) return fit;
  // The whole map to `out`, a block at a time.
  std::vector<std::uint8_t> block(kBlockSize);
  for (std::uint64_t at = 0; at < scratch.size();) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), scratch.size() - at));
    if (scratch.readAt(at, std::span(block).first(count)).count != count) return scratchFailed();
    if (!out.write({reinterpret_cast<const char*>(block.data()), count})) return toldElsewhere();
    at += count;
  }
  return {};
}

}  // namespace keldorscan::keldormap
