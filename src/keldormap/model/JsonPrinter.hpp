#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "keldormap/model/JsonAllocator.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

// `text` as valid UTF-8: each byte that is not part of a whole UTF-8
// sequence becomes U+FFFD. Whether that changed anything is in `changed`.
std::string validUtf8(std::string_view text, bool& changed);

// RapidJSON writes into a string buffer (for which it has its fastest
// paths); the bytes are handed on a block at a time, between values.
class BlockStream {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  // A stream whose bytes are handed on is one that writeTo makes; one made
  // on its own is written into its buffer only, or handed to a sink that
  // never refuses bytes.
  explicit BlockStream(ByteSink& out) : out_(out) { buffer.Reserve(kBlockSize + 4096); }

  // Calls `write` with a stream to `out`. Fails, with an empty text (the
  // sink's own failure() says why), once the sink has refused bytes: the
  // writing stops there, wherever it is, a decoder's pass that writes from
  // its sink included.
  template <typename Write>
  static Expected<> writeTo(ByteSink& out, const Write& write) {
    BlockStream stream(out);
    try {
      write(stream);
    } catch (const Refused&) {
      return failWith({});
    }
    return {};
  }

  // Hands on what is written once a block is full.
  void handOnWhenFull() {
    if (buffer.GetSize() >= kBlockSize) handOn();
  }
  void handOn() {
    if (buffer.GetSize() == 0) return;
    if (!out_.write({buffer.GetString(), buffer.GetSize()})) throw Refused{};
    buffer.Clear();
  }

  JsonBuffer buffer;

 private:
  // Carries a refusal out of the writing to writeTo, the one place that
  // catches it (Expected.hpp).
  struct Refused {};

  ByteSink& out_;
};

// The two layouts: one line (JSON Lines), or indented for a person. Every
// string goes through JsonPrinter::string, which makes it valid UTF-8 on its
// way in: the writers need not check the encoding again.
//
// Both copy a value's ready-made text (a key of the description, a unit
// type's object) as one block, where RapidJSON's RawValue copies it a byte
// at a time: for the units of a map, the keys are most of the bytes.
template <typename Base>
class BlockWriter : public Base {
 public:
  // The stack of levels is made with the writer, room for all of them
  // (RapidJSON makes it at its first value, after it has counted the value:
  // memory running out there would leave a writer that calls itself
  // complete with nothing written).
  template <typename... Arguments>
  explicit BlockWriter(Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...) {
    this->level_stack_.template Reserve<typename Base::Level>(Base::kDefaultLevelDepth);
  }

  // `json`, one whole value of `type` (a key is a string), as RawValue
  // writes it.
  [[gnu::always_inline]] void RawBlock(std::string_view json, rapidjson::Type type) {
    if constexpr (std::is_base_of_v<JsonIndentedWriter<JsonBuffer>, Base>) {
      this->PrettyPrefix(type);
    } else {
      this->Prefix(type);
    }
    std::memcpy(this->os_->Push(json.size()), json.data(), json.size());
  }

  // Room for a member, made before its key: its key of `name` bytes and a
  // value of at most `value` bytes as the line writer writes it, in
  // `values` values (a list's). Memory running out then leaves the object
  // as it was, never a key without its value.
  [[gnu::always_inline]] void ReserveMember(std::size_t name, std::size_t value,
                                            std::size_t values = 1) {
    // The comma, the quotes, the colon and a space.
    std::size_t room = name + value + 8;
    if constexpr (std::is_base_of_v<JsonIndentedWriter<JsonBuffer>, Base>) {
      // The key, each value and the list's end on lines of their own,
      // indented one level deeper than the object at most.
      using Level = typename Base::Level;
      const std::size_t depth = this->level_stack_.GetSize() / sizeof(Level) + 1;
      room += (values + 2) * (1 + depth * this->indentCharCount_);
    }
    this->os_->Reserve(room);
  }

  // A key that needs no escaping, quoted, as Key writes it.
  [[gnu::always_inline]] void PlainKey(std::string_view name) {
    if constexpr (std::is_base_of_v<JsonIndentedWriter<JsonBuffer>, Base>) {
      this->PrettyPrefix(rapidjson::kStringType);
    } else {
      this->Prefix(rapidjson::kStringType);
    }
    char* out = this->os_->Push(name.size() + 2);
    *out++ = '"';
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '"';
  }

  // A member of the object being written, on one line: its key, quoted,
  // then its number, as Key and then Uint64 write them, the writer's count
  // of the object's keys and values kept as they keep it. (One call for the
  // two, and one check of the room for both: the numbers of a map's units
  // are most of its JSON.) `name` needs no escaping.
  [[gnu::always_inline]] void NumberMember(std::string_view name, std::uint64_t value) {
    static_assert(!std::is_base_of_v<JsonIndentedWriter<JsonBuffer>, Base>);
    using Level = typename Base::Level;
    constexpr std::size_t kMostDigits = 20;
    // The comma, the quoted key, the colon and the digits.
    const std::size_t most = 1 + name.size() + 2 + 1 + kMostDigits;
    // The room is made first, so that memory running out leaves the object
    // as it was.
    char* const start = this->os_->Push(most);
    // A key is a member's first value: after the object's earlier members,
    // a comma, as Prefix puts it.
    Level& level = *this->level_stack_.template Top<Level>();
    RAPIDJSON_ASSERT(!level.inArray && level.valueCount % 2 == 0);
    char* out = start;
    if (level.valueCount > 0) *out++ = ',';
    *out++ = '"';
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    const char* end = rapidjson::internal::u64toa(value, out);
    this->os_->Pop(static_cast<std::size_t>(start + most - end));
    // The key's place and the value's, as their own Prefix would count them.
    level.valueCount += 2;
  }
};
using LineWriter = BlockWriter<JsonLineWriter<JsonBuffer>>;
using IndentedWriter = BlockWriter<JsonIndentedWriter<JsonBuffer>>;

// The {"code", "name"} object of every unit type code as the line writer
// writes it: made once, then only read.
const std::array<std::string, 256>& unitTypeObjects();

// The JSON backend of the map's description (MapDescription.hpp): each fact
// a key, in the order described; a code {"code", "name"}, a missing value
// null.
template <typename Writer>
class JsonPrinter {
 public:
  JsonPrinter(Writer& json, BlockStream& stream) : json_(json), stream_(stream) {}

  template <typename Number>
  void number(std::string_view name, Number value) {
    if constexpr (std::is_base_of_v<LineWriter, Writer>) {
      json_.NumberMember(name, value);
      return;
    }
    key(name);
    if constexpr (sizeof(Number) <= sizeof(unsigned)) {
      json_.Uint(value);
    } else {
      json_.Uint64(value);
    }
  }
  template <typename Number>
  void optionalNumber(std::string_view name, const std::optional<Number>& value) {
    key(name);
    orNull(value, [&](Number number) { json_.Uint64(number); });
  }
  void text(std::string_view name, const std::optional<std::string>& text) {
    if (!text) {
      key(name);
      json_.Null();
      return;
    }
    this->text(name, std::string_view(*text));
  }
  // (Made valid UTF-8 before the key, and the room for all it may take
  // made then: the key is never left without its value.)
  void text(std::string_view name, std::string_view text) {
    withValidUtf8(text, [&](std::string_view valid) {
      json_.ReserveMember(name.size(), escapedRoom(valid));
      key(name);
      json_.String(valid.data(), static_cast<unsigned>(valid.size()));
    });
  }
  void flag(std::string_view name, bool value) {
    key(name);
    json_.Bool(value);
  }
  void code(std::string_view name, const std::optional<CodeFact>& code) {
    key(name);
    orNull(code, [&](const CodeFact& value) { codeObject(value); });
  }
  void unitType(std::string_view name, std::uint8_t type) {
    key(name);
    // (The line writer, or a writer made from it.)
    if constexpr (std::is_base_of_v<LineWriter, Writer>) {
      // The same {"code", "name"} for every unit of a type: made once.
      if (unitTypes_ == nullptr) unitTypes_ = &unitTypeObjects();
      const std::string& object = (*unitTypes_)[type];
      json_.RawBlock(object, rapidjson::kObjectType);
    } else {
      codeObject({type, nameOfCode(NamedField::kUnitType, type)});
    }
  }
  void tag(std::string_view name, const Tag& tag) {
    key(name);
    tagString(tag);
  }
  void optionalTag(std::string_view name, const std::optional<Tag>& tag) {
    key(name);
    orNull(tag, [&](const Tag& value) { tagString(value); });
  }
  void size(std::string_view name, const std::optional<MapDimensions>& size) {
    key(name);
    if (!size) {
      json_.Null();
      return;
    }
    json_.StartObject();
    number("rows", size->rows);
    number("columns", size->columns);
    json_.EndObject();
  }
  void numbers(std::string_view name, std::span<const unsigned> values) {
    key(name);
    json_.StartArray();
    for (const unsigned value : values) json_.Uint(value);
    json_.EndArray();
  }
  void startObject(std::string_view name) {
    key(name);
    json_.StartObject();
  }
  void endObject() { json_.EndObject(); }
  void startList(std::string_view name) {
    key(name);
    json_.StartArray();
  }
  void endList() { json_.EndArray(); }
  void startItem() { json_.StartObject(); }
  void endItem() { json_.EndObject(); }
  void listed() { stream_.handOnWhenFull(); }

  // The map's path as named, and its bytes where they are not UTF-8; each
  // member whole or not at all.
  void path(std::string_view path) {
    bool changed = false;
    const std::string valid = validUtf8(path, changed);
    json_.ReserveMember(4, escapedRoom(valid));
    key("path");
    json_.String(valid.data(), static_cast<unsigned>(valid.size()));
    if (changed) {
      // Each byte in three digits and a comma at most, the brackets, and
      // the room a number takes while it is written.
      constexpr std::size_t kNumberRoom = 10;
      json_.ReserveMember(9, 4 * path.size() + 2 + kNumberRoom, path.size());
      key("pathBytes");
      json_.StartArray();
      for (const char c : path) json_.Uint(static_cast<unsigned char>(c));
      json_.EndArray();
    }
  }

  void codeObject(const CodeFact& code) {
    json_.StartObject();
    key("code");
    json_.Uint(code.code);
    key("name");
    if (code.name) {
      string(*code.name);
    } else {
      json_.Null();
    }
    json_.EndObject();
  }

  void string(std::string_view text) {
    withValidUtf8(text, [&](std::string_view valid) {
      json_.String(valid.data(), static_cast<unsigned>(valid.size()));
    });
  }

  // A key is one of the names in the description: plain letters, which need
  // no escaping, so it goes as it is, quoted. The room for a short value
  // after it (a number, a flag, null, a tag, a name of the tables, a unit
  // type's object, the start of an object or list) is made with it; a
  // longer one makes its own before the key.
  [[gnu::always_inline]] void key(std::string_view name) {
    constexpr std::size_t kShortValue = 128;
    json_.ReserveMember(name.size(), kShortValue);
    json_.PlainKey(name);
  }

 private:
  // Calls `write` with `text` as valid UTF-8. The decoder's texts are UTF-8
  // already; anything else is made so. Most texts (every name of the
  // tables) are plain ASCII and go as they are.
  template <typename Write>
  static void withValidUtf8(std::string_view text, const Write& write) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
      write(text);
      return;
    }
    bool changed = false;
    const std::string valid = validUtf8(text, changed);
    write(std::string_view(valid));
  }

  // The most that the writer may ask for to write `text` as a string: six
  // bytes a byte (\u00XX) and its quotes.
  static std::size_t escapedRoom(std::string_view text) { return 6 * text.size() + 2; }

  // The value as `write` writes it, or null when there is none.
  template <typename Value, typename Write>
  void orNull(const std::optional<Value>& value, const Write& write) {
    if (value) {
      write(*value);
    } else {
      json_.Null();
    }
  }

  // A section's tag is printable ASCII; a problem's may be any bytes.
  void tagString(const Tag& tag) { string(std::string_view(tag.data(), tag.size())); }

  Writer& json_;
  BlockStream& stream_;
  // Looked up at the first unit, not at every one. (Not at construction:
  // the objects are made by a printer.)
  const std::array<std::string, 256>* unitTypes_ = nullptr;
};

}  // namespace keldorscan::keldormap
