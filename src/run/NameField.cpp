#include "run/NameField.hpp"

namespace keldorscan::run {

std::string makeNameField(std::string_view text) {
  std::string field(text.substr(0, kNameWidth));
  field.resize(kNameWidth, ' ');
  return field;
}

std::string_view fileSystemName(std::string_view field) {
  return field.substr(0, field.find(' '));
}

void upperCaseLastComponent(std::string& field) {
  // Only the part that the file system sees has components; a slash after
  // the first blank is just a character of the field.
  const std::size_t used = fileSystemName(field).size();
  const std::size_t slash = std::string_view(field).substr(0, used).rfind('/');
  const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
  for (std::size_t i = from; i < field.size(); ++i) {
    if (field[i] >= 'a' && field[i] <= 'z') field[i] = static_cast<char>(field[i] - 'a' + 'A');
  }
}

}  // namespace keldorscan::run
