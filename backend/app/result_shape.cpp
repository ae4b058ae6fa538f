/*
 * Turns shape texts into trees of nodes and walks a JSON value against such a tree, reporting the
 * first difference with its path. Records are parsed as a group by parse_records, and the
 * resulting map is what parse needs to resolve record names in other texts. Nodes are shared by
 * pointer and reached as const once built, so a record is one node wherever it is named, and
 * shapes may refer to themselves.
 */
#include "app/result_shape.h"

#include <stdexcept>

#include "common/excerpt.h"

namespace kelvra {

struct Shape::Node {
  enum class Kind { String, Number, Boolean, Null, Literals, Record, List, Nullable };
  Kind kind = Kind::Null;
  std::string text;                   // the shape as written
  std::vector<std::string> literals;  // Literals
  std::shared_ptr<const Node> inner;  // List, Nullable
  // Record: its name and keys. Filled after the node exists, so that records may name
  // each other in any order.
  std::string record;
  std::vector<std::pair<std::string, std::shared_ptr<const Node>>> fields;
};

namespace {

using Node = Shape::Node;
using Kind = Node::Kind;
using NodePtr = std::shared_ptr<const Node>;

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Strips one suffix per call and parses the rest, so "string?[]" becomes a List whose inner node
// is the Nullable of "string". An error quotes the text left at that level: "[]" fails as an empty
// shape. What is neither a suffix form, a JSON kind nor quoted must be a key of `records`.
NodePtr parse_node(std::string_view text, const std::map<std::string, NodePtr>& records) {
  const auto fail = [&](const char* why) {
    throw std::invalid_argument("shape `" + std::string(text) + "`: " + why);
  };
  // Suffixes bind left to right, so the last one is the outermost.
  if (text.ends_with("[]") || text.ends_with("?")) {
    const bool list = text.ends_with("[]");
    const std::string_view inner = text.substr(0, text.size() - (list ? 2 : 1));
    auto node = std::make_shared<Node>();
    node->kind = list ? Kind::List : Kind::Nullable;
    node->text = text;
    node->inner = parse_node(inner, records);
    return node;
  }
  auto node = std::make_shared<Node>();
  node->text = text;
  if (text == "string") {
    node->kind = Kind::String;
  } else if (text == "number") {
    node->kind = Kind::Number;
  } else if (text == "boolean") {
    node->kind = Kind::Boolean;
  } else if (text == "null") {
    node->kind = Kind::Null;
  } else if (text.starts_with("'")) {
    node->kind = Kind::Literals;
    // For 'a'|'b', the first pass takes the text between quotes 0 and 2 and leaves pos at 3, the
    // bar; the second starts at 4 and ends at 7, the size. A trailing bar fails, as no quote
    // follows it. A bar inside the quotes belongs to the string.
    std::size_t pos = 0;
    for (;;) {
      if (pos >= text.size() || text[pos] != '\'') fail("expected a quoted string");
      const std::size_t end = text.find('\'', pos + 1);
      if (end == std::string_view::npos) fail("unterminated string");
      node->literals.emplace_back(text.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      if (pos == text.size()) break;
      if (text[pos] != '|') fail("expected '|' between strings");
      ++pos;
    }
  } else {
    if (text.empty()) fail("empty");
    for (char c : text) {
      if (!is_name_char(c)) fail("not a record name");
    }
    const auto it = records.find(std::string(text));
    if (it == records.end()) fail("no record of this name");
    // The record's own node, not a copy: its fields may still be empty here and are filled later
    // by parse_records.
    return it->second;
  }
  return node;
}

// Names a record without describing its fields, and a list by its element's text, so the wording
// stays short and a record that contains itself cannot make this recurse forever.
std::string expected(const Node& n) {
  switch (n.kind) {
    case Kind::Record:
      return "record " + n.record;
    case Kind::Nullable:
      return expected(*n.inner) + " or null";
    case Kind::List:
      return "list of " + n.inner->text;
    default:
      return n.text;
  }
}

// Appends the first difference between `v` and `n` to `where`; true when they match.
bool check(const Node& n, const Json& v, std::string& where) {
  // At the root `where` is still empty, so the message starts without a path and colon.
  const auto differs = [&] {
    where += (where.empty() ? "" : ": ") + std::string("expected ") + expected(n) + ", got " +
             json_excerpt(v);
    return false;
  };
  switch (n.kind) {
    case Kind::String:
      return v.is_string() || differs();
    case Kind::Number:
      return v.is_number() || differs();
    case Kind::Boolean:
      return v.is_boolean() || differs();
    case Kind::Null:
      return v.is_null() || differs();
    case Kind::Literals:
      if (v.is_string()) {
        for (const auto& l : n.literals) {
          if (v.get_ref<const std::string&>() == l) return true;
        }
      }
      return differs();
    case Kind::Nullable: {
      if (v.is_null()) return true;
      // Tried on a copy, because a failed check writes its message into the path it was given. For
      // "number[]?", the value [1, true] keeps the inner message about "[1]", while 5 gives
      // "expected list of number or null, got 5".
      std::string inner = where;
      if (check(*n.inner, v, inner)) return true;
      // Inside a list or record of the right kind, the deeper difference says more.
      const bool deeper = (n.inner->kind == Kind::List && v.is_array()) ||
                          (n.inner->kind == Kind::Record && v.is_object());
      if (!deeper) return differs();
      where = std::move(inner);
      return false;
    }
    case Kind::List:
      if (!v.is_array()) return differs();
      for (std::size_t i = 0; i < v.size(); ++i) {
        std::string inner = where + "[" + std::to_string(i) + "]";
        if (!check(*n.inner, v[i], inner)) {
          where = std::move(inner);
          return false;
        }
      }
      return true;
    case Kind::Record: {
      if (!v.is_object()) return differs();
      // The keys, in order, and nothing else.
      auto it = v.begin();
      // Fields and members advance together, so a missing, extra or misplaced key shows up as the
      // first pair that disagrees. With fields a and b, the value {"b": 1} is reported as
      // expecting `a` next and getting `b`.
      for (const auto& [key, shape] : n.fields) {
        if (it == v.end() || it.key() != key) {
          where += (where.empty() ? "" : ": ") + std::string("record ") + n.record +
                   " expects key `" + key + "`" +
                   (it == v.end() ? std::string(" next, got the end")
                                  : " next, got `" + text_excerpt(it.key()) + "`");
          return false;
        }
        std::string inner = where + "." + key;
        if (!check(*shape, *it, inner)) {
          where = std::move(inner);
          return false;
        }
        ++it;
      }
      if (it != v.end()) {
        where += (where.empty() ? "" : ": ") + std::string("record ") + n.record + " has no key `" +
                 text_excerpt(it.key()) + "`";
        return false;
      }
      return true;
    }
  }
  return differs();
}

// Adds a record's name before visiting its fields; that is what ends the recursion when records
// name each other in a circle. A name already in `names` on entry is skipped along with its
// fields, so a list can be carried from one shape to the next without duplicates.
void collect(const Node& n, std::vector<std::string>& names) {
  if (n.inner) collect(*n.inner, names);
  if (n.kind != Kind::Record) return;
  for (const auto& known : names) {
    if (known == n.record) return;
  }
  names.push_back(n.record);
  for (const auto& [key, shape] : n.fields) collect(*shape, names);
}

}  // namespace

Shape Shape::parse(std::string_view text, const std::map<std::string, Shape>& records) {
  std::map<std::string, NodePtr> nodes;
  for (const auto& [name, shape] : records) nodes.emplace(name, shape.node_);
  return Shape(parse_node(text, nodes));
}

// Works in two passes: the first makes an empty node for each name, the second parses the field
// texts. By then every name resolves, so declaration order doesn't matter and a record can name
// itself. `made` and `nodes` hold the same nodes; only `made` allows them to be changed.
std::map<std::string, Shape> Shape::parse_records(const std::vector<RecordShape>& records) {
  std::map<std::string, std::shared_ptr<Node>> made;
  std::map<std::string, NodePtr> nodes;
  for (const auto& r : records) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Record;
    node->text = r.name;
    node->record = r.name;
    if (!made.emplace(r.name, node).second) {
      throw std::invalid_argument("record " + r.name + " is declared twice");
    }
    nodes.emplace(r.name, node);
  }
  for (const auto& r : records) {
    auto& node = *made.at(r.name);
    for (const auto& [key, text] : r.fields) {
      // mismatch expects each key once and in order, so a repeated one is refused here.
      for (const auto& [seen, unused] : node.fields) {
        if (seen == key) throw std::invalid_argument("record " + r.name + " repeats key " + key);
      }
      node.fields.emplace_back(key, parse_node(text, nodes));
    }
  }
  std::map<std::string, Shape> out;
  for (auto& [name, node] : made) out.emplace(name, Shape(node));
  return out;
}

std::optional<std::string> Shape::mismatch(const Json& value) const {
  std::string where;
  if (check(*node_, value, where)) return std::nullopt;
  return where;
}

void Shape::collect_records(std::vector<std::string>& names) const {
  collect(*node_, names);
}

}  // namespace kelvra
