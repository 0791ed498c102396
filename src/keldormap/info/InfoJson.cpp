#include "keldormap/info/InfoJson.hpp"

#include "keldormap/model/JsonPrinter.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// Hands each entry of a later pass to a function.
template <typename Function>
struct UnitsOf final : MapSink {
  explicit UnitsOf(Function& function) : function(function) {}
  void unit(const UnitRecordFields& record) override { function(record); }
  Function& function;
};
template <typename Function>
struct SectionsOf final : MapSink {
  explicit SectionsOf(Function& function) : function(function) {}
  void section(const SectionSpan& section) override { function(section); }
  Function& function;
};
template <typename Function>
struct ProblemsOf final : MapSink {
  explicit ProblemsOf(Function& function) : function(function) {}
  void problem(const MapProblem& problem) override { function(problem); }
  Function& function;
};

// The three long lists of the object: those the first pass kept, or, for a
// list longer than it keeps, a pass of the decoder for that list alone.
class InfoLists {
 public:
  InfoLists(MapDecoder& decoder, const MapFacts& facts, const InfoFindings& findings)
      : decoder_(decoder), facts_(facts), findings_(findings) {}

  template <typename Function>
  void units(Function function) {
    if (facts_.units <= findings_.units().size()) {
      for (const UnitRecordFields& unit : findings_.units()) function(unit);
      return;
    }
    UnitsOf<Function> sink(function);
    decoder_.decode(sink, kDecodeUnits);
  }
  template <typename Function>
  void sections(Function function) {
    if (facts_.sections <= findings_.sections().size()) {
      for (const SectionSpan& section : findings_.sections()) function(section);
      return;
    }
    SectionsOf<Function> sink(function);
    decoder_.decode(sink, kDecodeSections);
  }
  template <typename Function>
  void problems(Function function) {
    if (facts_.problems <= findings_.problems().size()) {
      for (const MapProblem& problem : findings_.problems()) function(problem);
      return;
    }
    ProblemsOf<Function> sink(function);
    decoder_.decode(sink, kDecodeProblems);
  }

 private:
  MapDecoder& decoder_;
  const MapFacts& facts_;
  const InfoFindings& findings_;
};

template <typename Writer>
void writeObject(Writer& json, BlockStream& stream, std::string_view path, MapDecoder& decoder,
                 const MapFacts& facts, const InfoFindings& findings) {
  JsonPrinter<Writer> printer(json, stream);
  InfoLists lists(decoder, facts, findings);
  json.StartObject();
  printer.path(path);
  describeMap(printer, facts, lists);
  json.EndObject();
  stream.buffer.Put('\n');
  stream.handOn();
}

template <typename Writer>
void writeError(Writer& json, BlockStream& stream, std::string_view path, std::string_view error) {
  JsonPrinter<Writer> printer(json, stream);
  json.StartObject();
  printer.path(path);
  printer.text("error", error);
  json.EndObject();
  stream.buffer.Put('\n');
  stream.handOn();
}

// Writes with the writer of `layout`: false when the sink refused bytes.
template <typename Write>
bool writeInLayout(ByteSink& out, JsonLayout layout, const Write& write) {
  BlockStream stream(out);
  try {
    if (layout == JsonLayout::kIndented) {
      IndentedWriter json(stream.buffer);
      json.SetIndent(' ', 2);
      write(json, stream);
    } else {
      LineWriter json(stream.buffer);
      write(json, stream);
    }
  } catch (const SinkRefused&) {
    return false;
  }
  return true;
}

}  // namespace

InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            JsonLayout layout) {
  InfoFindings findings;
  const MapFacts facts = decoder.decode(findings, kInfoParts);
  return writeInfoObject(out, path, decoder, facts, findings, layout);
}

InfoOutcome writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                            const MapFacts& facts, const InfoFindings& findings,
                            JsonLayout layout) {
  InfoOutcome outcome{facts, true};
  outcome.written = writeInLayout(out, layout, [&](auto& json, BlockStream& stream) {
    writeObject(json, stream, path, decoder, facts, findings);
  });
  return outcome;
}

bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    JsonLayout layout) {
  return writeInLayout(
      out, layout, [&](auto& json, BlockStream& stream) { writeError(json, stream, path, error); });
}

}  // namespace keldorscan::keldormap
