// keldormap info on a map file held in memory: the object must parse as
// JSON (read back by RapidJSON's reader, not by the writer that made it),
// hold valid UTF-8, and say no more than the bytes can hold: every section
// and problem inside the file, no more units than whole records fit in it,
// and the same counts as the facts. The decoder must never ask for bytes
// past the end of the file.
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "keldormap/info/InfoJson.hpp"
#include "support/MemoryPlatform.hpp"

namespace {

// A map file that stops the fuzzer at any read starting past its end.
class CheckedMapFile final : public keldorscan::MapFile {
 public:
  explicit CheckedMapFile(std::vector<std::uint8_t> bytes)
      : size_(bytes.size()), inner_(std::move(bytes)) {}
  keldorscan::ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset > size_) std::abort();
    return inner_.readAt(offset, into);
  }
  bool close() override { return true; }

 private:
  std::uint64_t size_;
  keldorscan::testing::MemoryMapFile inner_;
};

class Collected final : public keldorscan::ByteSink {
 public:
  bool write(std::span<const char> bytes) override {
    text.append(bytes.data(), bytes.size());
    return true;
  }
  std::string failure() const override { return {}; }
  std::string text;
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckedMapFile file(std::vector<std::uint8_t>(data, data + size));
  keldorscan::MapDecoder decoder(file, size);
  Collected out;
  const auto layout = size % 2 == 0 ? keldorscan::keldormap::JsonLayout::kLine
                                    : keldorscan::keldormap::JsonLayout::kIndented;
  const keldorscan::Expected<keldorscan::MapFacts> written =
      keldorscan::keldormap::writeInfoObject(out, "fuzz.pud", decoder, layout);
  check(written.has_value());
  const keldorscan::MapFacts& facts = *written;

  check(!out.text.empty() && out.text.back() == '\n');
  if (layout == keldorscan::keldormap::JsonLayout::kLine)
    check(out.text.find('\n') == out.text.size() - 1);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(out.text.c_str(), out.text.size());
  check(!document.HasParseError() && document.IsObject());

  check(document["bytes"].GetUint64() == size);
  check(document["complete"].GetBool() == facts.complete());
  const auto& units = document["units"].GetArray();
  check(units.Size() == facts.units && facts.units <= size / keldorscan::kUnitRecordSize);
  const auto& sections = document["sections"].GetArray();
  check(sections.Size() == facts.sections);
  for (const auto& section : sections) {
    check(section["offset"].GetUint64() + keldorscan::kSectionHeaderSize <= size);
    check(section["tag"].GetStringLength() == 4);
  }
  const auto& problems = document["problems"].GetArray();
  check(problems.Size() == facts.problems);
  for (const auto& problem : problems) check(problem["offset"].GetUint64() <= size);
  check(document["totals"]["trees"].GetUint64() <= size / 2);
  return 0;
}
