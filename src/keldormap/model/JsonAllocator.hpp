#pragma once

// RAPIDJSON_SSE2 stays undefined: RapidJSON 1.1's SSE2 scan of strings lets
// control bytes through unescaped.
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace keldorscan::keldormap {

// The allocator of every RapidJSON buffer, writer, reader and document of
// keldormap. RapidJSON's own (CrtAllocator) hands a null from malloc or
// realloc back to its stack, which then writes through it; this one throws
// std::bad_alloc instead, as operator new does, so that memory running out
// in the middle of a JSON value is the same error as anywhere else. A failed
// realloc leaves the old block to its owner, which still frees it.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)
class JsonAllocator {
 public:
  static const bool kNeedFree = true;

  static void* Malloc(std::size_t size) {
    if (size == 0) return nullptr;
    void* memory = std::malloc(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  static void* Realloc(void* original, std::size_t /*originalSize*/, std::size_t newSize) {
    if (newSize == 0) {
      std::free(original);
      return nullptr;
    }
    void* memory = std::realloc(original, newSize);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  static void Free(void* memory) { std::free(memory); }
};
// NOLINTEND(cppcoreguidelines-no-malloc)

using JsonBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonAllocator>;

// The one-line writer into `Stream`, its stack of levels on JsonAllocator.
template <typename Stream>
using JsonLineWriter =
    rapidjson::Writer<Stream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;
template <typename Stream>
using JsonIndentedWriter =
    rapidjson::PrettyWriter<Stream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;

using JsonReader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator>;
using JsonDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<JsonAllocator>,
                               JsonAllocator>;
using JsonValue = JsonDocument::ValueType;

}  // namespace keldorscan::keldormap
