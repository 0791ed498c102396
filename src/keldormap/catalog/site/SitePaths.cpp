/*
 * Derives the names of a map's files and their folder from the map's path alone, with no state and
 * no look at the disk. mapPageStem makes the stem from the path, and mapFolder hashes that
 * finished stem, not the path, so both must be given the same text each time for links to hold.
 */
#include "keldormap/catalog/site/SitePaths.hpp"

#include <cstdint>

namespace keldorscan::keldormap {

namespace {

constexpr std::size_t kMaxStemNameBytes = 48;

// FNV-1a, 64 bits: stable across runs and machines, which is all a page name
// needs; distinct paths that collide are told apart by the caller.
std::uint64_t pathHash(std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char character : path) {
    hash ^= static_cast<unsigned char>(character);
    hash *= 0x100000001b3U;
  }
  return hash;
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string mapFolder(std::string_view stem) {
  const std::uint64_t hash = pathHash(stem);
  std::string folder = "maps/";
  folder += kHexDigits[(hash >> 4) & 0x0F];
  folder += kHexDigits[hash & 0x0F];
  return folder;
}

std::string mapPageStem(std::string_view path) {
  std::string_view name = path;
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Only the last ending goes: "a.b.pud" becomes "a_b" below. A name that starts with its only
  // dot, such as ".pud", is kept whole and becomes "_pud".
  if (const auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  std::string stem;
  for (const char character : name.substr(0, kMaxStemNameBytes)) {
    const auto byte = static_cast<unsigned char>(character);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
    stem += kept ? character : '_';
  }
  // Reached when the path is empty or ends in a slash.
  if (stem.empty()) {
    stem = "map";
  }
  std::uint64_t hash = pathHash(path);
  stem += '-';
  std::string digits(16, '0');
  // Filled from the right, lowest four bits first, so the digits read in the usual order and
  // leading zeros stay.
  for (auto position = digits.rbegin(); position != digits.rend(); ++position) {
    *position = kHexDigits[hash & 0x0F];
    hash >>= 4;
  }
  return stem + digits;
}

}  // namespace keldorscan::keldormap
