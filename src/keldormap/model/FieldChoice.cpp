#include "keldormap/model/FieldChoice.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// A backend of the description that notes the name of every member whose
// value is no group, once each, whatever its value (a code, a size and a
// unit type by each of their members).
class NameCollector : public NameFollower {
 public:
  template <typename Number>
  void number(std::string_view key, Number /*value*/) {
    note(key);
  }
  template <typename Number>
  void optionalNumber(std::string_view key, const std::optional<Number>& /*value*/) {
    note(key);
  }
  template <typename Text>
  void text(std::string_view key, const Text& /*text*/) {
    note(key);
  }
  void flag(std::string_view key, bool /*value*/) { note(key); }
  void code(std::string_view key, const std::optional<CodeFact>& /*code*/) { codeNames(key); }
  void unitType(std::string_view key, std::uint8_t /*type*/) { codeNames(key); }
  void tag(std::string_view key, const Tag& /*tag*/) { note(key); }
  void optionalTag(std::string_view key, const std::optional<Tag>& /*tag*/) { note(key); }
  void size(std::string_view key, const std::optional<MapDimensions>& /*size*/) {
    dotted_.enter(key, false);
    note("rows");
    note("columns");
    dotted_.leave();
  }
  void numbers(std::string_view key, std::span<const unsigned> /*values*/) { note(key); }

  // The members every backend writes beside the description: the path
  // first (the JSON gives a path that is not UTF-8 its bytes too), the
  // error last.
  void path() {
    note("path");
    note("pathBytes");
  }
  void error() { note("error"); }

  std::vector<FieldName> names;

 private:
  void codeNames(std::string_view key) {
    dotted_.enter(key, false);
    note("code");
    note("name");
    dotted_.leave();
  }
  void note(std::string_view key) {
    FieldName field{dotted_.of(key), dotted_.inList()};
    if (std::none_of(names.begin(), names.end(),
                     [&](const FieldName& known) { return known.name == field.name; })) {
      names.push_back(std::move(field));
    }
  }
};

// One entry of each list, of the kinds that hold every member: a gold mine
// has an amount.
struct SpecimenLists {
  template <typename Function>
  void units(Function function) {
    UnitRecordFields unit;
    unit.type = kGoldMineType;
    function(unit);
  }
  template <typename Function>
  void sections(Function function) {
    function(SectionSpan{});
  }
  template <typename Function>
  void problems(Function function) {
    function(MapProblem{});
  }
};

bool startsWithMember(std::string_view name, std::string_view group) {
  return name.size() > group.size() && name.starts_with(group) && name[group.size()] == '.';
}

}  // namespace

const std::vector<FieldName>& infoFieldNames() {
  static const std::vector<FieldName> names = [] {
    NameCollector collector;
    collector.path();
    const MapFacts facts;
    SpecimenLists lists;
    describeMap(collector, facts, lists);
    collector.error();
    return collector.names;
  }();
  return names;
}

Expected<FieldChoice> FieldChoice::parse(std::string_view list) {
  FieldChoice choice;
  const std::vector<FieldName>& known = infoFieldNames();
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view name = list.substr(start, comma - start);
    const bool found = std::any_of(known.begin(), known.end(), [&](const FieldName& field) {
      return field.name == name || startsWithMember(field.name, name);
    });
    if (name.empty()) return tl::unexpected(Failure{"--fields holds an empty name", true});
    if (!found) {
      return tl::unexpected(Failure{
          "--fields: no member is named '" + std::string(name) + "' (see keldormap(1))", true});
    }
    if (std::find(choice.names_.begin(), choice.names_.end(), name) == choice.names_.end()) {
      choice.names_.emplace_back(name);
    }
    if (comma == list.size()) break;
    start = comma + 1;
  }
  return choice;
}

FieldChoice FieldChoice::tableDefault() {
  FieldChoice choice;
  for (const FieldName& field : infoFieldNames()) {
    if (field.inList) continue;
    // Each problem's code before the error, as the object has them.
    if (field.name == "error") choice.names_.emplace_back("problems.code");
    choice.names_.push_back(field.name);
  }
  return choice;
}

bool FieldChoice::whole(std::string_view name) const {
  return std::any_of(names_.begin(), names_.end(), [&](const std::string& chosen) {
    return name == chosen || startsWithMember(name, chosen);
  });
}

bool FieldChoice::inside(std::string_view name) const {
  return std::any_of(names_.begin(), names_.end(),
                     [&](const std::string& chosen) { return startsWithMember(chosen, name); });
}

std::vector<FieldName> FieldChoice::columns() const {
  std::vector<FieldName> columns;
  const auto add = [&](const FieldName& field) {
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const FieldName& column) { return column.name == field.name; })) {
      columns.push_back(field);
    }
  };
  for (const std::string& chosen : names_) {
    for (const FieldName& field : infoFieldNames()) {
      if (field.name == chosen || startsWithMember(field.name, chosen)) add(field);
    }
  }
  return columns;
}

}  // namespace keldorscan::keldormap
