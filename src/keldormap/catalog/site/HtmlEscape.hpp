#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keldorscan::keldormap {

// Escaping for each place of a page where a text from outside (a map's
// description, a file name, a problem message) lands. The texts are UTF-8,
// or meant to be. What would not show on a page, or would show as something
// else, is shown by its escape instead, so that two different names never
// look alike: each invisible character (isInvisibleCharacter) and each byte
// that is not part of a whole UTF-8 sequence, as \xNN for a byte or a
// character below 0x80, \uNNNN (\UNNNNNNNN above U+FFFF) for the others. A
// backslash that could be taken for the start of an escape (it comes before
// x, u, U, another backslash or an escape) is doubled, so that every text
// has its own form.

// Whether a character is shown by its escape: the controls (tab and line
// feed among them), the bidirectional controls that reorder what is shown
// (U+202E makes "safe-map\u202Edup.cod.pud" read as a ".doc"), and the other
// format characters and fillers that show as nothing.
bool isInvisibleCharacter(std::uint32_t point);

// Text between tags: invisible characters escaped, & < > as character
// references.
void appendHtmlText(std::string& out, std::string_view text);

// An attribute value written between double quotes: invisible characters
// escaped, & < > " ' as character references.
void appendHtmlAttribute(std::string& out, std::string_view text);

// A JavaScript string literal, its double quotes included, of the text as
// appendHtmlText shows it (its escapes are characters of the string):
// a script that puts the string in a page's text shows what a page made
// here shows.
void appendScriptText(std::string& out, std::string_view text);

// One segment of a relative URL path: every byte but the unreserved ones
// (letters, digits, - . _ ~) percent-encoded, so that no segment can carry a
// scheme ("javascript:"), a query, a fragment or a further segment.
void appendUrlSegment(std::string& out, std::string_view segment);

}  // namespace keldorscan::keldormap
