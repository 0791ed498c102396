#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

// The dotted name of where a backend stands in the description: each
// object or list it has entered adds its key and a dot.
class DottedName {
 public:
  // The name of the member `key` where it stands.
  std::string of(std::string_view key) const {
    std::string name;
    name.reserve(prefix_.size() + key.size());
    return name.append(prefix_).append(key);
  }
  // Into the object or list `key`.
  void enter(std::string_view key, bool list) {
    marks_.push_back(prefix_.size());
    prefix_.append(key).push_back('.');
    lists_.push_back(list);
  }
  void leave() {
    prefix_.resize(marks_.back());
    marks_.pop_back();
    lists_.pop_back();
  }
  // Whether it stands in a list's entries.
  bool inList() const {
    for (const bool list : lists_) {
      if (list) return true;
    }
    return false;
  }

 private:
  std::string prefix_;
  std::vector<std::size_t> marks_;
  std::vector<bool> lists_;
};

// The groups of the description, for a backend that follows where it
// stands by name and lays out no group of its own.
class NameFollower {
 public:
  void startObject(std::string_view key) { dotted_.enter(key, false); }
  void endObject() { dotted_.leave(); }
  void startList(std::string_view key) { dotted_.enter(key, true); }
  void endList() { dotted_.leave(); }
  void startItem() {}
  void endItem() {}
  void listed() {}

 protected:
  DottedName dotted_;
};

// A member of the info object by its dotted name ("size.rows",
// "players.race.name": a member of every entry of a list goes by the
// list's name), as the description names it (MapDescription.hpp).
struct FieldName {
  std::string name;
  bool inList = false;  // a member of a list's entries, or a list of numbers
};

// Every member an info object can hold whose value is not an object or a
// list of objects, in the order the object gives them: found by describing
// a map through a backend that only notes the names, so that the names are
// the description's own.
const std::vector<FieldName>& infoFieldNames();

// The members that --fields chose, by name: each a member of the object
// (its whole value, when that is an object or a list) or of one of its
// objects or lists, dotted.
class FieldChoice {
 public:
  // The choice LIST names, "path,sha256,size.rows". Fails, as bad usage,
  // when a name is empty or names no member, with the line that says so,
  // the name at fault as it is given (the caller makes it printable).
  static Expected<FieldChoice> parse(std::string_view list);
  // What a table shows where no choice is made: every member outside a
  // list, and each problem's code.
  static FieldChoice tableDefault();

  // Whether `name` is chosen, itself or as a part of a member chosen whole.
  bool whole(std::string_view name) const;
  // Whether a member inside `name` is chosen (and `name` not whole).
  bool inside(std::string_view name) const;
  // Whether anything of `name` is chosen: whole or inside.
  bool touches(std::string_view name) const { return whole(name) || inside(name); }

  // The names as given, each in the first place it was given.
  const std::vector<std::string>& names() const { return names_; }
  // The names as a table's columns: a member whose value is an object or
  // a list, by each of the members it holds, in the object's order.
  std::vector<FieldName> columns() const;

 private:
  std::vector<std::string> names_;
};

}  // namespace keldorscan::keldormap
