#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// The file names of the site's own stylesheet and script, at its top.
inline constexpr std::string_view kStylesheetName = "catalog.css";
inline constexpr std::string_view kScriptName = "catalog.js";

// What every page of the site may load: its own stylesheet, script and
// pictures, nothing else (no inline script or style, no frames, no forms,
// no other base). 'self' holds for file:// pages in Chromium too.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

// The start of a page up to and including <body>: the document type, the
// character set, the security policy, the viewport for phones, the title
// (escaped here), and the stylesheet and script at `top`, the relative path
// from the page to the site's top ("" or "../").
void appendPageStart(std::string& page, std::string_view title, std::string_view top);
// </body></html>.
void appendPageEnd(std::string& page);

// A number with a comma between groups of three digits: 1234567 is "1,234,567".
void appendGroupedNumber(std::string& out, std::uint64_t value);

}  // namespace keldorscan::keldormap
