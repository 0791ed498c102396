#pragma once

#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// Escaping for each place of a page where a text from outside (a map's
// description, a file name, a problem message) lands. The texts are UTF-8;
// control characters, which would otherwise be dropped or misread by the
// browser, are shown as their visible control pictures (U+2400 + code, U+2421
// for DEL), except tab and line feed, which a page shows as white space.

// Text between tags: & < > become character references.
void appendHtmlText(std::string& out, std::string_view text);

// An attribute value written between double quotes: & < > " ' become
// character references.
void appendHtmlAttribute(std::string& out, std::string_view text);

// One segment of a relative URL path: every byte but the unreserved ones
// (letters, digits, - . _ ~) percent-encoded, so that no segment can carry a
// scheme ("javascript:"), a query, a fragment or a further segment.
void appendUrlSegment(std::string& out, std::string_view segment);

}  // namespace keldorscan::keldormap
