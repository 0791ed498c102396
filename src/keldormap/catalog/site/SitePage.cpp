/*
 * Builds the shared pieces of the site's HTML by appending to the caller's string. A page is
 * appendPageStart, the caller's own content, then appendPageEnd, with the same settings and the
 * same `top`, the relative path that leads to the site's top. Titles, map names and the generator
 * are escaped on the way in, while `top` and the owner's header and footer go in as markup.
 * Numbers pass through putNumber, which writes into room its caller has made.
 */
#include "keldormap/catalog/site/SitePage.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"

namespace keldorscan::keldormap {

void appendPageStart(std::string& page, std::string_view title, std::string_view top,
                     const SiteSettings& settings) {
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // A policy given in a meta element governs only what comes after it, so it stands before the
  // links and the script.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += kContentSecurityPolicy;
  page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<meta name=\"referrer\" content=\"no-referrer\">\n";
  if (!settings.generator.empty()) {
    page += "<meta name=\"generator\" content=\"";
    appendHtmlAttribute(page, settings.generator);
    page += "\">\n";
  }
  page += "<meta name=\"catalog-pages\" content=\"";
  page += settings.pagesKey();
  page += "\">\n<title>";
  appendHtmlText(page, title);
  page += "</title>\n";
  const auto link = [&](std::string_view relation, std::string_view name, std::string_view more) {
    page += "<link rel=\"";
    page += relation;
    page += "\" href=\"";
    page += top;
    page += name;
    page += '"';
    page += more;
    page += ">\n";
  };
  link("icon", kIconName, " type=\"image/svg+xml\"");
  link("stylesheet", kStylesheetName, "");
  // Comes after the site's own stylesheet, so that at equal specificity the owner's rules win.
  if (settings.ownStylesheet) link("stylesheet", kOwnStylesheetName, "");
  page += "<script src=\"";
  page += top;
  page += kScriptName;
  page += "\" defer></script>\n</head>\n<body>\n";
  if (!settings.header.empty()) {
    page += "<div class=\"owner-header\">";
    appendOwnerFragment(page, settings.header, top);
    page += "</div>\n";
  }
}

std::string SiteSettings::pagesKey() const {
  std::string settings;
  settings += downloads ? 'd' : '-';
  settings += mapJson ? 'j' : '-';
  settings += ownStylesheet ? 'c' : '-';
  // The length in front marks where the header ends: header "ab" with footer "c" gives "2:abc",
  // but "a" with "bc" gives "1:abc", so the two stay distinct before hashing.
  settings += std::to_string(header.size()) + ':' + header;
  settings += footer;
  return hexHash(settings);
}

void appendPageEnd(std::string& page, std::string_view top, const SiteSettings& settings) {
  if (!settings.footer.empty()) {
    page += "<div class=\"owner-footer\">";
    appendOwnerFragment(page, settings.footer, top);
    page += "</div>\n";
  }
  page += "</body>\n</html>\n";
}

void appendOwnerFragment(std::string& page, std::string_view fragment, std::string_view top) {
  constexpr std::string_view kTop = "{{top}}";
  // The search goes on behind each mark, so the inserted `top` is not itself searched. With `top`
  // as "../../../", "{{top}}index.html" becomes "../../../index.html".
  for (std::size_t found = fragment.find(kTop); found != std::string_view::npos;
       found = fragment.find(kTop)) {
    page.append(fragment.substr(0, found));
    page.append(top);
    fragment.remove_prefix(found + kTop.size());
  }
  page.append(fragment);
}

std::string_view leadingCharacters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return text;
  }
  // text[end] is the first byte left out, in range because the text is longer than the limit. For
  // the bytes 61 C3 A9 and a limit of 2 it is A9, so the cut moves back to 1 and leaves only 61.
  std::size_t end = limit;
  // Back over continuation bytes (10xxxxxx) to the start of a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  return text.substr(0, end);
}

void appendMapName(std::string& page, std::string_view name) {
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/')) {
    appendHtmlText(page, name.substr(0, slash + 1));
    page += "<wbr>";
    name.remove_prefix(slash + 1);
  }
  appendHtmlText(page, name);
}

void appendDownloadLink(std::string& page, std::string_view folder, std::string_view name,
                        std::uint64_t bytes) {
  page += "<a class=\"download\" href=\"";
  // Added without encoding, so the caller gives it ready for a URL, its closing '/' included.
  page += folder;
  const std::string saved = downloadName(name);
  appendUrlSegment(page, saved);
  page += "\" download=\"";
  appendHtmlAttribute(page, saved);
  page += "\">Download, ";
  appendGroupedNumber(page, bytes);
  page += bytes == 1 ? " byte</a>" : " bytes</a>";
}

// Writes at `at` and moves it past the last byte, adding no terminator. The caller must leave
// room: 20 bytes even for a plain 100, and 26 for the longest grouped number, 20 digits and 6
// commas.
void putNumber(char*& at, std::uint64_t value, bool grouped) {
  // Most of a unit's numbers (its player, value, extra byte) are one or
  // two digits.
  if (value < 100) {
    if (value >= 10) *at++ = static_cast<char>('0' + value / 10);
    *at++ = static_cast<char>('0' + value % 10);
    return;
  }
  std::array<char, 20> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto length = static_cast<std::size_t>(end - digits.data());
  if (!grouped || length <= 3) {
    // All twenty, a copy of a size known here: cheaper than a copy of `length`.
    std::memcpy(at, digits.data(), digits.size());
    at += length;
    return;
  }
  // The first group one to three digits, then groups of three.
  std::size_t group = length % 3 == 0 ? 3 : length % 3;
  // 4538 has four digits: a first group of one, then one of three, giving "4,538". A length that
  // divides by three starts with a full group.
  for (std::size_t from = 0; from < length; from += group, group = 3) {
    if (from > 0) *at++ = ',';
    std::memcpy(at, digits.data() + from, group);
    at += group;
  }
}

namespace {

void appendNumber(std::string& out, std::uint64_t value, bool grouped) {
  std::array<char, kMostNumberBytes> room{};
  char* at = room.data();
  putNumber(at, value, grouped);
  out.append(room.data(), at);
}

}  // namespace

void appendGroupedNumber(std::string& out, std::uint64_t value) {
  appendNumber(out, value, true);
}

void appendPlainNumber(std::string& out, std::uint64_t value) {
  appendNumber(out, value, false);
}

}  // namespace keldorscan::keldormap
