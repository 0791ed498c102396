/*
 * Filters the calls of the description by dotted name before they reach the inner backend. Each
 * keyed call asks reach() how its key stands: a whole member passes through, an unchosen one is
 * dropped, and a group chosen in part is opened and its members filtered in turn. Starts and ends
 * must pair up, because the group stack, the two counters and the dotted prefix are undone in
 * reverse order. The inner backend and the choice are held by reference and must outlive the
 * printer.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/UnitTypeNames.hpp"
#include "keldormap/model/FieldChoice.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

// A backend of the description that hands another only the members chosen
// (--fields), in the description's order: a member chosen whole as it is,
// a group with a member chosen inside it with only what is chosen of it.
// A group chosen inside that the map does not have (a size of none) is
// null, as the whole member would be.
template <typename Inner>
class ChosenPrinter {
 public:
  ChosenPrinter(Inner& inner, const FieldChoice& choice) : inner_(inner), choice_(choice) {}

  template <typename Number>
  void number(std::string_view key, Number value) {
    if (chosen(key)) inner_.number(key, value);
  }
  template <typename Number>
  void optionalNumber(std::string_view key, const std::optional<Number>& value) {
    if (chosen(key)) inner_.optionalNumber(key, value);
  }
  template <typename Text>
  void text(std::string_view key, const Text& text) {
    if (chosen(key)) inner_.text(key, text);
  }
  void flag(std::string_view key, bool value) {
    if (chosen(key)) inner_.flag(key, value);
  }
  void tag(std::string_view key, const Tag& tag) {
    if (chosen(key)) inner_.tag(key, tag);
  }
  void optionalTag(std::string_view key, const std::optional<Tag>& tag) {
    if (chosen(key)) inner_.optionalTag(key, tag);
  }
  void numbers(std::string_view key, std::span<const unsigned> values) {
    if (chosen(key)) inner_.numbers(key, values);
  }
  void path(std::string_view path) {
    if (chosen("path")) inner_.path(path);
  }

  void code(std::string_view key, const std::optional<CodeFact>& code) {
    switch (reach(key)) {
      case Reach::kWhole:
        inner_.code(key, code);
        break;
      case Reach::kInside:
        if (!code) {
          inner_.text(key, std::optional<std::string>());
          break;
        }
        codeParts(key, *code);
        break;
      case Reach::kNone:
        break;
    }
  }
  void unitType(std::string_view key, std::uint8_t type) {
    switch (reach(key)) {
      case Reach::kWhole:
        inner_.unitType(key, type);
        break;
      case Reach::kInside:
        // The name is looked up here because the inner unitType takes only the type and could not
        // leave out one of the two members.
        codeParts(key, {type, knownUnitTypeName(type)});
        break;
      case Reach::kNone:
        break;
    }
  }
  void size(std::string_view key, const std::optional<MapDimensions>& size) {
    switch (reach(key)) {
      case Reach::kWhole:
        inner_.size(key, size);
        break;
      case Reach::kInside:
        if (!size) {
          inner_.text(key, std::optional<std::string>());
          break;
        }
        // This class's own calls, not the inner ones, so that "rows" and "columns" are each tested
        // as members of the group just entered.
        startObject(key);
        number("rows", size->rows);
        number("columns", size->columns);
        endObject();
        break;
      case Reach::kNone:
        break;
    }
  }

  void startObject(std::string_view key) { startGroup(key, false); }
  void endObject() { endGroup(false); }
  void startList(std::string_view key) { startGroup(key, true); }
  void endList() { endGroup(true); }
  // An entry adds nothing to the dotted name and has no choice of its own; only a skipped group
  // around it silences it.
  void startItem() {
    if (skipped_ == 0) inner_.startItem();
  }
  void endItem() {
    if (skipped_ == 0) inner_.endItem();
  }
  void listed() { inner_.listed(); }

 private:
  enum class Reach { kNone, kWhole, kInside };

  // The counters must be asked first: dotted_ is not extended inside a skipped or whole group, so
  // a name built there would lack that group's key. Whole is tested before inside, so choosing
  // both "size" and "size.rows" gives the whole size. With "size.rows" alone, "size" is kInside,
  // then "rows" within it is kWhole and "columns" kNone.
  Reach reach(std::string_view key) const {
    if (skipped_ > 0) return Reach::kNone;
    if (whole_ > 0) return Reach::kWhole;
    const std::string name = dotted_.of(key);
    if (choice_.whole(name)) return Reach::kWhole;
    return choice_.inside(name) ? Reach::kInside : Reach::kNone;
  }
  bool chosen(std::string_view key) const { return reach(key) == Reach::kWhole; }

  void codeParts(std::string_view key, const CodeFact& code) {
    startObject(key);
    number("code", code.code);
    if (chosen("name")) {
      if (code.name) {
        inner_.text("name", *code.name);
      } else {
        inner_.text("name", std::optional<std::string>());
      }
    }
    endObject();
  }

  // The reach is taken before any counter or the prefix changes, and pushed even for a skipped
  // group, since endGroup gets no key and can only undo what was recorded here.
  void startGroup(std::string_view key, bool list) {
    const Reach reached = reach(key);
    groups_.push_back(reached);
    if (reached == Reach::kNone) {
      ++skipped_;
      return;
    }
    if (reached == Reach::kWhole) ++whole_;
    if (reached == Reach::kInside) dotted_.enter(key, list);
    if (list) {
      inner_.startList(key);
    } else {
      inner_.startObject(key);
    }
  }
  void endGroup(bool list) {
    const Reach reached = groups_.back();
    groups_.pop_back();
    if (reached == Reach::kNone) {
      --skipped_;
      return;
    }
    if (reached == Reach::kWhole) --whole_;
    if (reached == Reach::kInside) dotted_.leave();
    if (list) {
      inner_.endList();
    } else {
      inner_.endObject();
    }
  }

  Inner& inner_;
  const FieldChoice& choice_;
  DottedName dotted_;
  std::vector<Reach> groups_;  // of each group entered
  unsigned skipped_ = 0;       // groups entered that are not chosen
  unsigned whole_ = 0;         // groups entered that are chosen whole
};

}  // namespace keldorscan::keldormap
