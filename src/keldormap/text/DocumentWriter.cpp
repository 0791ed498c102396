/*
 * Writes JSON text into a buffer and hands it to the sink in blocks. Each key, value and opening
 * bracket first goes through prefix(), which reads the innermost Level to choose the separator and
 * counts the item; the escaper then writes into the same buffer. Calls must nest properly, and
 * finish() must come last, or the buffered rest never reaches the sink.
 */
#include "keldormap/text/DocumentWriter.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 16;

}  // namespace

DocumentWriter::DocumentWriter(ByteSink& out, DocumentLayout layout, bool lineByLine)
    : out_(out),
      indented_(layout == DocumentLayout::kIndented),
      lineByLine_(lineByLine && indented_),
      escaper_(buffer_) {
  // The extra 4096 bytes leave room for the item that crosses the block size; a longer one makes
  // the buffer grow.
  buffer_.Reserve(kBlockSize + 4096);
  levels_.reserve(8);
}

void DocumentWriter::newLine(std::size_t depth) {
  put('\n');
  if (lineByLine_) pass();
  for (std::size_t n = 0; n < depth; ++n) {
    put(' ');
    put(' ');
  }
}

// What goes before a value or a key: the comma after the one before it, and
// in kIndented the line end and indent, or the blank, of the layout.
void DocumentWriter::prefix() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // Keys fall on even counts: in {"a": 1, "b": 2} the counts before each item are 0, 1, 2 and 3,
  // so 1 and 3 get a colon.
  const bool isKey = level.inObject && level.values % 2 == 0;
  if (level.inObject && !isKey) {
    put(':');
    if (indented_) put(' ');
  } else {
    if (level.values > 0) put(',');
    if (indented_) {
      if (level.lines) {
        newLine(lineLevels_);
      } else if (level.values > 0) {
        put(' ');
      }
    }
  }
  ++level.values;
}

void DocumentWriter::startObject(bool lines) {
  prefix();
  put('{');
  levels_.push_back({lines, true, 0});
  lineLevels_ += lines;
}

void DocumentWriter::endObject() {
  const Level level = levels_.back();
  levels_.pop_back();
  // Lowered before newLine, so the closing bracket lines up with the line that opened the
  // container.
  lineLevels_ -= level.lines;
  if (indented_ && level.lines && level.values > 0) newLine(lineLevels_);
  put('}');
  passWhenFull();
}

void DocumentWriter::startArray(bool lines) {
  prefix();
  put('[');
  levels_.push_back({lines, false, 0});
  lineLevels_ += lines;
}

void DocumentWriter::endArray() {
  const Level level = levels_.back();
  levels_.pop_back();
  lineLevels_ -= level.lines;
  if (indented_ && level.lines && level.values > 0) newLine(lineLevels_);
  put(']');
  passWhenFull();
}

void DocumentWriter::key(std::string_view name) {
  prefix();
  escaper_.WriteString(name.data(), static_cast<rapidjson::SizeType>(name.size()));
}

// Does not check the buffer size; a run of numbers is passed on when its array ends.
void DocumentWriter::number(std::uint64_t value) {
  prefix();
  escaper_.WriteUint64(value);
}

void DocumentWriter::string(std::string_view utf8) {
  prefix();
  escaper_.WriteString(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
  passWhenFull();
}

void DocumentWriter::finish() {
  put('\n');
  pass();
}

void DocumentWriter::passWhenFull() {
  if (buffer_.GetSize() >= kBlockSize) pass();
}

void DocumentWriter::pass() {
  if (buffer_.GetSize() == 0) return;
  if (!out_.write({buffer_.GetString(), buffer_.GetSize()})) throw DocumentOutputFailed{};
  buffer_.Clear();
}

}  // namespace keldorscan::keldormap
