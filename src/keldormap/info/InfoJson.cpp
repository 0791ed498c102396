#include "keldormap/info/InfoJson.hpp"

#include <new>
#include <type_traits>
#include <vector>

#include "keldormap/model/ChosenPrinter.hpp"
#include "keldormap/model/JsonPrinter.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// Hands each entry of kind `Entry` of a later pass to a function.
template <typename Entry, typename Function>
class EntriesOf final : public MapSink {
 public:
  explicit EntriesOf(Function& function) : function_(function) {}
  void unit(const UnitRecordFields& unit) override { give(unit); }
  void section(const SectionSpan& section) override { give(section); }
  void problem(const MapProblem& problem) override { give(problem); }

 private:
  template <typename Given>
  void give(const Given& given) {
    if constexpr (std::is_same_v<Given, Entry>) function_(given);
  }

  Function& function_;
};

// A writer whose object can be ended before it is whole: the arrays and
// objects open inside it are closed (a key waiting for its value gets
// null), and the object ends as describeFailure ends it. What is open is the
// writer's own record of it. The bytes the object has written so far are
// whole values, since what can stop the writing (memory running out, a
// pass that finds the file changed) comes between the writer's calls.
template <typename Base>
class EndingWriter final : public Base {
 public:
  using Base::Base;

  // Whether the object holds its first key and value yet.
  bool started() const {
    using Level = typename Base::Level;
    return this->hasRoot_ && (this->level_stack_.GetSize() > sizeof(Level) ||
                              this->level_stack_.template Bottom<Level>()->valueCount >= 2);
  }

  // Keys of the object itself are watched for the two that every object
  // holds.
  [[gnu::always_inline]] void PlainKey(std::string_view name) {
    using Level = typename Base::Level;
    if (this->level_stack_.GetSize() == sizeof(Level)) {
      hasComplete_ = hasComplete_ || name == "complete";
      hasProblems_ = hasProblems_ || name == "problems";
    }
    Base::PlainKey(name);
  }
  bool hasComplete() const { return hasComplete_; }
  bool hasProblems() const { return hasProblems_; }

  // Closes the arrays and objects open inside the object, which stays open.
  void closeInner() {
    using Level = typename Base::Level;
    for (;;) {
      const Level* level = this->level_stack_.template Top<Level>();
      if (level->inArray) {
        this->EndArray();
        continue;
      }
      if (level->valueCount % 2 == 1) this->Null();
      if (this->level_stack_.GetSize() == sizeof(Level)) break;
      this->EndObject();
    }
  }

 private:
  bool hasComplete_ = false;
  bool hasProblems_ = false;
};

// The "modified" of a map that could not be opened: null.
const std::optional<std::string> kNoTime;

// The code of the problem that an error object, or an object ended early,
// holds for its error.
ProblemCode failureCode(std::string_view error) {
  if (error == kOutOfMemory) return ProblemCode::kOutOfMemory;
  if (error == kFileChanged) return ProblemCode::kFileChanged;
  return ProblemCode::kFileUnopenable;
}

// The members that end the object of a map that was not read whole, so
// that it has the shape of every other: "complete": false and "problems"
// (one problem, the error's), where they are not written yet, then the
// error, which `all` writes whatever the fields chosen. (The problem's
// copy of kOutOfMemory fits in the string itself: memory that has run out
// is not asked for again.)
template <typename Printer, typename All>
void describeFailure(Printer& printer, All& all, std::string_view error, bool complete,
                     bool problems) {
  if (complete) printer.flag("complete", false);
  if (problems) {
    printer.startList("problems");
    printer.startItem();
    describeProblem(printer, MapProblem{0, std::nullopt, std::string(error), failureCode(error)});
    printer.endItem();
    printer.endList();
  }
  all.text("error", error);
}

// Thrown out of an object's writing when a later pass finds the file
// changed: what the object says from the first pass no longer holds.
struct FileChangedLater {};

// The three long lists of the object: those the first pass kept, or, for a
// list longer than it keeps, a pass of the decoder for that list alone.
class InfoLists {
 public:
  InfoLists(MapDecoder& decoder, const MapFacts& facts, const MapFindings& findings)
      : decoder_(decoder),
        facts_(facts),
        findings_(findings),
        changedAtFirst_(decoder.fileChanged()) {}

  template <typename Function>
  void units(Function function) {
    list(facts_.units, findings_.units(), kDecodeUnits, function);
  }
  template <typename Function>
  void sections(Function function) {
    list(facts_.sections, findings_.sections(), kDecodeSections, function);
  }
  template <typename Function>
  void problems(Function function) {
    list(facts_.problems, findings_.problems(), kDecodeProblems, function);
  }

 private:
  // The `count` entries of a list: those kept, when they are all of them;
  // else a pass of the decoder for the list's `part` alone.
  template <typename Entry, typename Function>
  void list(std::uint64_t count, const std::vector<Entry>& kept, unsigned part,
            Function& function) {
    if (count <= kept.size()) {
      for (const Entry& entry : kept) function(entry);
      return;
    }
    EntriesOf<Entry, Function> sink(function);
    decodeAgain(sink, part);
  }

  void decodeAgain(MapSink& sink, unsigned parts) {
    decoder_.decode(sink, parts);
    if (decoder_.fileChanged() && !changedAtFirst_) throw FileChangedLater{};
  }

  MapDecoder& decoder_;
  const MapFacts& facts_;
  const MapFindings& findings_;
  bool changedAtFirst_;
};

// Calls `write` with the JSON backend of `json`: all of it, or, with
// `fields`, only the members chosen.
template <typename Writer, typename Write>
void withPrinter(Writer& json, BlockStream& stream, const FieldChoice* fields, const Write& write) {
  JsonPrinter<Writer> printer(json, stream);
  if (fields == nullptr) {
    write(printer, printer);
    return;
  }
  ChosenPrinter<JsonPrinter<Writer>> chosen(printer, *fields);
  write(chosen, printer);
}

template <typename Writer>
void writeObject(Writer& json, BlockStream& stream, std::string_view path, MapDecoder& decoder,
                 const MapFacts& facts, const MapFindings& findings, MapContent content,
                 const FieldChoice* fields) {
  InfoLists lists(decoder, facts, findings);
  json.StartObject();
  withPrinter(json, stream, fields, [&](auto& printer, auto& /*all*/) {
    printer.path(path);
    describeMap(printer, facts, lists, content);
  });
  json.EndObject();
  stream.buffer.Put('\n');
  stream.handOn();
}

// The error is there whatever the fields chosen: without it the object
// would not say that it stands for no map.
template <typename Writer>
void writeError(Writer& json, BlockStream& stream, std::string_view path, std::string_view error,
                const FieldChoice* fields) {
  json.StartObject();
  withPrinter(json, stream, fields, [&](auto& printer, auto& all) {
    printer.path(path);
    printer.text("modified", kNoTime);
    describeFailure(printer, all, error, true, true);
  });
  json.EndObject();
  stream.buffer.Put('\n');
  stream.handOn();
}

// The object of the map, ended early with "error" where memory runs out or
// a later pass finds the file changed (counted in `facts`); the error
// object where nothing of it had been written. Memory running out goes on
// to the caller once the object is ended.
template <typename Writer>
void writeEndedObject(Writer& json, BlockStream& stream, std::string_view path, MapDecoder& decoder,
                      MapFacts& facts, const MapFindings& findings, MapContent content,
                      const FieldChoice* fields) {
  const auto end = [&](std::string_view reason) {
    if (json.IsComplete()) {
      // Whole, with its line end: only handing it on had failed.
      stream.handOn();
      return;
    }
    if (!json.started()) {
      // Only its opening brace is written, into the buffer: made again as
      // the error object.
      stream.buffer.Clear();
      json.Reset(stream.buffer);
      writeError(json, stream, path, reason, fields);
      return;
    }
    json.closeInner();
    withPrinter(json, stream, fields, [&](auto& printer, auto& all) {
      describeFailure(printer, all, reason, !json.hasComplete(), !json.hasProblems());
    });
    json.EndObject();
    stream.buffer.Put('\n');
    stream.handOn();
  };
  try {
    writeObject(json, stream, path, decoder, facts, findings, content, fields);
  } catch (const std::bad_alloc&) {
    end(kOutOfMemory);
    throw;
  } catch (const FileChangedLater&) {
    end(kFileChanged);
    ++facts.problems;
  }
}

// Writes with the writer of `layout`; fails as BlockStream::writeTo does.
template <typename Write>
Expected<> writeInLayout(ByteSink& out, JsonLayout layout, const Write& write) {
  return BlockStream::writeTo(out, [&](BlockStream& stream) {
    if (layout == JsonLayout::kIndented) {
      EndingWriter<IndentedWriter> json(stream.buffer);
      json.SetIndent(' ', 2);
      write(json, stream);
    } else {
      EndingWriter<LineWriter> json(stream.buffer);
      write(json, stream);
    }
  });
}

// The row of the map in a table of `form`, or, where memory runs out or a
// later pass finds the file changed, its path and the error (memory running
// out goes on to the caller once that is written).
bool writeRow(ByteSink& out, const InfoForm& form, std::string_view path, MapDecoder& decoder,
              MapFacts& facts, const MapFindings& findings) {
  TablePrinter table(form.columns, form.tableFormat);
  const auto ended = [&](std::string_view reason) {
    table.clear();
    table.path(path);
    describeFailure(table, table, reason, true, true);
    return out.write(table.row());
  };
  try {
    InfoLists lists(decoder, facts, findings);
    table.path(path);
    describeMap(table, facts, lists, MapContent::kSummary);
    return out.write(table.row());
  } catch (const std::bad_alloc&) {
    ended(kOutOfMemory);
    throw;
  } catch (const FileChangedLater&) {
    ++facts.problems;
    return ended(kFileChanged);
  }
}

}  // namespace

Expected<MapFacts> writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                                   const InfoForm& form, MapContent content,
                                   std::optional<MapProblem>* firstProblem) {
  if (form.table) content = MapContent::kSummary;
  MapFindings findings;
  MapFacts facts;
  try {
    // A summary keeps no units nor sections: its pass gives only problems.
    facts = decoder.decode(findings, content == MapContent::kSummary ? unsigned{kDecodeProblems}
                                                                     : MapFindings::kParts);
  } catch (const std::bad_alloc&) {
    writeInfoError(out, path, kOutOfMemory, form);
    throw;
  }
  // (The object first: memory running out for the copy comes after it.)
  Expected<MapFacts> written = writeInfoObject(out, path, decoder, facts, findings, form, content);
  if (firstProblem != nullptr && !findings.problems().empty()) {
    *firstProblem = findings.problems().front();
  }
  return written;
}

Expected<MapFacts> writeInfoObject(ByteSink& out, std::string_view path, MapDecoder& decoder,
                                   const MapFacts& facts, const MapFindings& findings,
                                   const InfoForm& form, MapContent content) {
  // Memory that runs out before the object's writing begins (its facts
  // copied, its writer made) leaves the error object in its place.
  bool begun = false;
  try {
    MapFacts told = facts;
    if (form.table) {
      begun = true;
      if (!writeRow(out, form, path, decoder, told, findings)) return failWith({});
      return told;
    }
    const Expected<> written =
        writeInLayout(out, form.layout, [&](auto& json, BlockStream& stream) {
          begun = true;
          writeEndedObject(json, stream, path, decoder, told, findings, content, form.fields);
        });
    if (!written) return tl::unexpected(written.error());
    return told;
  } catch (const std::bad_alloc&) {
    if (!begun) writeInfoError(out, path, kOutOfMemory, form);
    throw;
  }
}

bool writeInfoError(ByteSink& out, std::string_view path, std::string_view error,
                    const InfoForm& form) {
  if (form.table) {
    TablePrinter table(form.columns, form.tableFormat);
    table.path(path);
    table.text("modified", std::string_view());  // no time: an empty cell
    describeFailure(table, table, error, true, true);
    return out.write(table.row());
  }
  return writeInLayout(out, form.layout,
                       [&](auto& json, BlockStream& stream) {
                         writeError(json, stream, path, error, form.fields);
                       })
      .has_value();
}

std::string infoTableHeader(const InfoForm& form) {
  return TablePrinter(form.columns, form.tableFormat).header();
}

}  // namespace keldorscan::keldormap
