#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/text/MapDump.hpp"
#include "platform/ByteSink.hpp"

// dump's writer (MapDump.cpp uses it): no other room includes this.
namespace keldorscan::keldormap {

// Thrown by DocumentWriter when its output takes no more bytes, out of the
// decoder's pass that writes from its sink; dumpMapDocument catches it and
// fails.
struct DocumentOutputFailed {};

// Writes JSON for the map document. RapidJSON's writer escapes the strings
// and writes the numbers; this adds the layout: in kIndented, a container
// opened with `lines` has each of its values on a line of its own, indented
// two blanks a level, and any other is written on one line with a blank
// after each comma and colon.
// The bytes go to `out` a block at a time; a write that fails throws
// DocumentOutputFailed.
class DocumentWriter {
 public:
  // With `lineByLine`, each line is handed on as it ends (for a terminal).
  DocumentWriter(ByteSink& out, DocumentLayout layout, bool lineByLine);

  void startObject(bool lines = false);
  void endObject();
  void startArray(bool lines = false);
  void endArray();
  void key(std::string_view name);
  void number(std::uint64_t value);
  // `utf8` is valid UTF-8.
  void string(std::string_view utf8);
  // Ends the document with a line end and hands on every byte.
  void finish();

 private:
  // RapidJSON's writer with its escaping and number writing open to this.
  class Escaper : public JsonLineWriter<JsonBuffer> {
   public:
    using JsonLineWriter<JsonBuffer>::Writer;
    using JsonLineWriter<JsonBuffer>::WriteString;
    using JsonLineWriter<JsonBuffer>::WriteUint64;
  };

  struct Level {
    bool lines;
    bool inObject;
    std::uint64_t values = 0;  // in an object, keys and values both
  };

  void prefix();
  void newLine(std::size_t depth);
  void passWhenFull();
  void pass();
  void put(char c) { buffer_.Put(c); }

  ByteSink& out_;
  bool indented_;
  bool lineByLine_;
  JsonBuffer buffer_;
  Escaper escaper_;
  std::vector<Level> levels_;
  std::size_t lineLevels_ = 0;  // open levels with `lines`
};

}  // namespace keldorscan::keldormap
