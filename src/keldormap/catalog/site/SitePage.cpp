#include "keldormap/catalog/site/SitePage.hpp"

#include "keldormap/catalog/site/HtmlEscape.hpp"

namespace keldorscan::keldormap {

void appendPageStart(std::string& page, std::string_view title, std::string_view top) {
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  page += kContentSecurityPolicy;
  page += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  appendHtmlText(page, title);
  page += "</title>\n<link rel=\"stylesheet\" href=\"";
  page += top;
  page += kStylesheetName;
  page += "\">\n<script src=\"";
  page += top;
  page += kScriptName;
  page += "\" defer></script>\n</head>\n<body>\n";
}

void appendPageEnd(std::string& page) {
  page += "</body>\n</html>\n";
}

void appendGroupedNumber(std::string& out, std::uint64_t value) {
  const std::string digits = std::to_string(value);
  for (std::size_t position = 0; position < digits.size(); ++position) {
    if (position > 0 && (digits.size() - position) % 3 == 0) {
      out += ',';
    }
    out += digits[position];
  }
}

}  // namespace keldorscan::keldormap
