#include "keldormap/info/InfoJson.hpp"

// RAPIDJSON_SSE2 stays undefined: RapidJSON 1.1's SSE2 scan of strings lets
// control bytes through unescaped.
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Utf8.hpp"
#include "format/FormatCodes.hpp"
#include "format/UnitTypeNames.hpp"

namespace keldorscan::keldormap {

namespace {

// Thrown out of the writing (and the decoder's pass) once the sink has
// refused bytes; caught where the object's writing started.
struct SinkRefused {};

// RapidJSON writes into a string buffer (for which it has its fastest
// paths); the bytes are handed on a block at a time, between values.
class BlockStream {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  explicit BlockStream(ByteSink& out) : out_(out) { buffer.Reserve(kBlockSize + 4096); }

  // Hands on what is written once a block is full.
  void passWhenFull() {
    if (buffer.GetSize() >= kBlockSize) pass();
  }
  void pass() {
    if (buffer.GetSize() == 0) return;
    if (!out_.write({buffer.GetString(), buffer.GetSize()})) throw SinkRefused{};
    buffer.Clear();
  }

  rapidjson::StringBuffer buffer;

 private:
  ByteSink& out_;
};

// Every string goes through InfoWriter::string, which makes it valid UTF-8
// on its way in: the writers need not check the encoding again.
using LineWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using IndentedWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Sections, problems and units are kept from the first pass up to this
// many each (at most a few MiB); a map with more has them read again when
// they are written.
constexpr std::size_t kKeptFindings = 4096;
constexpr std::size_t kKeptUnits = 65536;

struct Findings final : MapSink {
  void section(const SectionSpan& section) override {
    if (sections.size() < kKeptFindings) sections.push_back(section);
  }
  void problem(const MapProblem& problem) override {
    if (problems.size() < kKeptFindings) problems.push_back(problem);
  }
  void unit(const UnitRecordFields& record) override {
    if (units.size() < kKeptUnits) units.push_back(record);
  }
  std::vector<SectionSpan> sections;
  std::vector<MapProblem> problems;
  std::vector<UnitRecordFields> units;
};

template <typename Writer>
class InfoWriter;

// The type object of every unit type code, {"code", "name"}, as the line
// writer writes it; made once, then only read.
const std::array<std::string, 256>& unitTypeObjects();

template <typename Writer>
class InfoWriter {
 public:
  explicit InfoWriter(Writer& json) : json_(json) {}

  void key(std::string_view name) { json_.Key(name.data(), static_cast<unsigned>(name.size())); }

  void string(std::string_view text) {
    // The decoder's texts are UTF-8 already; anything else is made so. Most
    // texts (every name of the tables) are plain ASCII and go as they are.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
      json_.String(text.data(), static_cast<unsigned>(text.size()));
      return;
    }
    bool changed = false;
    const std::string valid = validUtf8(text, changed);
    json_.String(valid.data(), static_cast<unsigned>(valid.size()));
  }

  void tag(const Tag& tag) {
    // A section's tag is printable ASCII; a problem's may be any bytes.
    string(std::string_view(tag.data(), tag.size()));
  }

  template <typename Number>
  void optionalNumber(const std::optional<Number>& value) {
    if (value) {
      json_.Uint64(*value);
    } else {
      json_.Null();
    }
  }

  void optionalText(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      json_.Null();
    }
  }

  // {"code", "name"}: the name null where the code has none.
  void code(std::uint16_t code, std::optional<std::string_view> name) {
    json_.StartObject();
    key("code");
    json_.Uint(code);
    key("name");
    if (name) {
      string(*name);
    } else {
      json_.Null();
    }
    json_.EndObject();
  }

  template <typename Code>
  void tableCode(const std::optional<Code>& value, std::span<const CodeNames> table) {
    if (!value) {
      json_.Null();
      return;
    }
    const CodeNames* entry = findCode(table, *value);
    code(*value, entry != nullptr ? std::optional(entry->dataName) : std::nullopt);
  }

  void path(std::string_view path) {
    bool changed = false;
    const std::string valid = validUtf8(path, changed);
    key("path");
    json_.String(valid.data(), static_cast<unsigned>(valid.size()));
    if (changed) {
      // The name's own bytes, for a path that is not UTF-8.
      key("pathBytes");
      json_.StartArray();
      for (const char c : path) json_.Uint(static_cast<unsigned char>(c));
      json_.EndArray();
    }
  }

  void header(const MapFacts& facts) {
    key("bytes");
    json_.Uint64(facts.bytes);
    key("complete");
    json_.Bool(facts.complete());
    key("type");
    optionalText(facts.type);
    key("version");
    optionalNumber(facts.version);
    key("description");
    optionalText(facts.description);
    key("tileset");
    tableCode(facts.tileset, kTilesetCodes);
    key("size");
    if (facts.size) {
      json_.StartObject();
      key("rows");
      json_.Uint(facts.size->rows);
      key("columns");
      json_.Uint(facts.size->columns);
      json_.EndObject();
    } else {
      json_.Null();
    }
  }

  void players(const MapFacts& facts) {
    key("players");
    json_.StartArray();
    for (std::size_t n = 0; n < facts.players.size(); ++n) {
      const PlayerFacts& player = facts.players[n];
      json_.StartObject();
      key("player");
      json_.Uint(static_cast<unsigned>(n + 1));
      key("race");
      tableCode(player.race, kRaceCodes);
      key("controller");
      tableCode(player.controller, kControllerCodes);
      key("ai");
      tableCode(player.ai, kAiCodes);
      key("gold");
      optionalNumber(player.gold);
      key("lumber");
      optionalNumber(player.lumber);
      key("oil");
      optionalNumber(player.oil);
      json_.EndObject();
    }
    json_.EndArray();
  }

  void unit(const UnitRecordFields& record) {
    json_.StartObject();
    key("x");
    json_.Uint(record.x);
    key("y");
    json_.Uint(record.y);
    key("type");
    if constexpr (std::is_same_v<Writer, LineWriter>) {
      // The same {"code", "name"} for every unit of a type: made once.
      const std::string& type = unitTypeObjects()[record.type];
      json_.RawValue(type.data(), type.size(), rapidjson::kObjectType);
    } else {
      code(record.type, knownUnitTypeName(record.type));
    }
    key("player");
    json_.Uint(record.owner + 1u);
    key("value");
    json_.Uint(record.value);
    key("extra");
    json_.Uint(record.extra);
    if (isResourceType(record.type)) {
      key("amount");
      json_.Uint64(record.value * kAmountPerValue);
    }
    json_.EndObject();
  }

  void totals(const MapTotals& totals) {
    key("totals");
    json_.StartObject();
    key("trees");
    json_.Uint64(totals.trees);
    key("gold");
    json_.Uint64(totals.gold);
    key("oil");
    json_.Uint64(totals.oil);
    json_.EndObject();
  }

  void section(const SectionSpan& section) {
    json_.StartObject();
    key("tag");
    tag(section.tag);
    key("offset");
    json_.Uint64(section.offset);
    key("length");
    json_.Uint(section.length);
    key("known");
    json_.Bool(section.known);
    json_.EndObject();
  }

  void problem(const MapProblem& problem) {
    json_.StartObject();
    key("offset");
    json_.Uint64(problem.offset);
    key("section");
    if (problem.section) {
      tag(*problem.section);
    } else {
      json_.Null();
    }
    key("message");
    string(problem.message);
    json_.EndObject();
  }

  Writer& json() { return json_; }

 private:
  Writer& json_;
};

// Hands each unit, section or problem of a later pass to the writer.
template <typename Writer>
struct StreamingSink final : MapSink {
  StreamingSink(InfoWriter<Writer>& writer, BlockStream& stream) : writer(writer), stream(stream) {}
  void unit(const UnitRecordFields& record) override {
    writer.unit(record);
    stream.passWhenFull();
  }
  void section(const SectionSpan& section) override {
    writer.section(section);
    stream.passWhenFull();
  }
  void problem(const MapProblem& problem) override {
    writer.problem(problem);
    stream.passWhenFull();
  }
  InfoWriter<Writer>& writer;
  BlockStream& stream;
};

template <typename Writer>
MapFacts writeObject(Writer& json, BlockStream& stream, std::string_view path,
                     MapDecoder& decoder) {
  InfoWriter<Writer> writer(json);
  Findings findings;
  MapFacts facts = decoder.decode(findings, kDecodeSections | kDecodeProblems | kDecodeUnits);
  StreamingSink<Writer> streaming(writer, stream);

  json.StartObject();
  writer.path(path);
  writer.header(facts);
  writer.players(facts);
  writer.key("units");
  json.StartArray();
  if (facts.units <= findings.units.size()) {
    for (const UnitRecordFields& record : findings.units) streaming.unit(record);
  } else {
    decoder.decode(streaming, kDecodeUnits);
  }
  json.EndArray();
  writer.totals(facts.totals);
  writer.key("sections");
  json.StartArray();
  if (facts.sections <= findings.sections.size()) {
    for (const SectionSpan& section : findings.sections) streaming.section(section);
  } else {
    decoder.decode(streaming, kDecodeSections);
  }
  json.EndArray();
  writer.key("problems");
  json.StartArray();
  if (facts.problems <= findings.problems.size()) {
    for (const MapProblem& problem : findings.problems) streaming.problem(problem);
  } else {
    decoder.decode(streaming, kDecodeProblems);
  }
  json.EndArray();
  json.EndObject();
  stream.buffer.Put('\n');
  stream.pass();
  return facts;
}

template <typename Writer>
void writeError(Writer& json, BlockStream& stream, std::string_view path, std::string_view error) {
  InfoWriter<Writer> writer(json);
  json.StartObject();
  writer.path(path);
  writer.key("error");
  writer.string(error);
  json.EndObject();
  stream.buffer.Put('\n');
  stream.pass();
}

const std::array<std::string, 256>& unitTypeObjects() {
  static const std::array<std::string, 256> objects = [] {
    std::array<std::string, 256> made;
    for (std::size_t type = 0; type < made.size(); ++type) {
      rapidjson::StringBuffer buffer;
      LineWriter json(buffer);
      InfoWriter<LineWriter>(json).code(static_cast<std::uint16_t>(type),
                                        knownUnitTypeName(static_cast<std::uint8_t>(type)));
      made[type].assign(buffer.GetString(), buffer.GetSize());
    }
    return made;
  }();
  return objects;
}

}  // namespace

std::string validUtf8(std::string_view text, bool& changed) {
  changed = false;
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = utf8CharacterAt(text, i);
    if (character.length > 0) {
      valid.append(text.substr(i, character.length));
      i += character.length;
    } else {
      valid.append("\xEF\xBF\xBD");
      changed = true;
      ++i;
    }
  }
  return valid;
}

InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            JsonLayout layout) {
  BlockStream stream(out);
  InfoOutcome outcome;
  try {
    if (layout == JsonLayout::kIndented) {
      IndentedWriter json(stream.buffer);
      json.SetIndent(' ', 2);
      outcome.facts = writeObject(json, stream, path, decoder);
    } else {
      LineWriter json(stream.buffer);
      outcome.facts = writeObject(json, stream, path, decoder);
    }
  } catch (const SinkRefused&) {
    outcome.written = false;
  }
  return outcome;
}

bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    JsonLayout layout) {
  BlockStream stream(out);
  try {
    if (layout == JsonLayout::kIndented) {
      IndentedWriter json(stream.buffer);
      json.SetIndent(' ', 2);
      writeError(json, stream, path, error);
    } else {
      LineWriter json(stream.buffer);
      writeError(json, stream, path, error);
    }
  } catch (const SinkRefused&) {
    return false;
  }
  return true;
}

}  // namespace keldorscan::keldormap
