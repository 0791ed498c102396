#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// What every page of the site may load: its own stylesheet, script and
// pictures, nothing else (no inline script or style, no frames, no forms,
// no other base). 'self' holds for file:// pages in Chromium too.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

// What a run of the catalog was asked for that every page shows.
struct SiteSettings {
  std::string title = "Map catalog";  // of the index, and after each map's name on its page
  bool downloads = true;              // each map's file copied into the site and linked
  std::string generator;              // the program and its version, in every page's head
  bool mapJson = false;               // each map's whole info object beside its page
  bool ownStylesheet = false;         // the owner's stylesheet is in the site (SiteLayout)
  // The owner's HTML at the top and the bottom of every page, as it is:
  // trusted markup, never escaped. "{{top}}" in it stands for the path from
  // the page to the site's top, so that one fragment links the same files
  // from the index and from a map's page.
  std::string header;
  std::string footer;

  // The settings that make a map's page other than it would be: sixteen
  // hexadecimal digits, in every page's head, so that an earlier site's
  // pages are reused only where they are what this run would write.
  std::string pagesKey() const;
};

// The path from a page in the site's top folder to the top.
inline constexpr std::string_view kTopToTop = "";

// The start of a page up to and including <body> and the owner's header:
// the document type, the character set, the security policy, the viewport
// for phones, the title (escaped here), the site's icon, stylesheets and
// script at `top`, the relative path from the page to the site's top (""
// or "../../"), and the program that made the page (settings.generator),
// when known.
void appendPageStart(std::string& page, std::string_view title, std::string_view top,
                     const SiteSettings& settings);
// The owner's footer, then </body></html>.
void appendPageEnd(std::string& page, std::string_view top, const SiteSettings& settings);

// An owner's fragment with every "{{top}}" made `top`.
void appendOwnerFragment(std::string& page, std::string_view fragment, std::string_view top);

// The first characters of UTF-8 `text` that fit in `limit` bytes: cut at
// the start of a character, never inside one.
std::string_view leadingCharacters(std::string_view text, std::size_t limit);

// A map's name as page text, with a place to break the line after every
// '/', so that a long path wraps between its folders, not inside a name.
void appendMapName(std::string& page, std::string_view name);

// The link to a map's download in its folder (SiteLayout's downloadName),
// `folder` the address of that folder with a '/' after ("" from its page),
// saved under that name: "Download, 4,538 bytes".
void appendDownloadLink(std::string& page, std::string_view folder, std::string_view name,
                        std::uint64_t bytes);

// The most bytes a number takes on a page: twenty digits and six commas.
inline constexpr std::size_t kMostNumberBytes = 20 + 6;

// A number in decimal, its thousands grouped ("1,234,567") or not, written
// at `at`, which it moves past it: at most kMostNumberBytes, all of which it
// may write over. (For a page's rows, written into room made ahead.)
void putNumber(char*& at, std::uint64_t value, bool grouped);

// A number with a comma between groups of three digits: 1234567 is "1,234,567".
void appendGroupedNumber(std::string& out, std::uint64_t value);
// A number in decimal, without groups: an offset, a field, a count.
void appendPlainNumber(std::string& out, std::uint64_t value);

}  // namespace keldorscan::keldormap
