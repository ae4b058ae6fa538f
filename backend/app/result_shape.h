#pragma once
// The shape of a value a command sends to the page, written as a short text that the page's
// contract (ui/bridge/commands.ts) spells the same way:
//
//   string | number | boolean | null      the JSON kinds
//   'a'|'b'                               one of these strings
//   Name                                  a record: a JSON object with exactly the record's
//                                         keys, in the record's order
//   S[]                                   a list of S
//   S?                                    S or null
//
// Suffixes apply left to right: "string?[]" is a list of strings or nulls, "Name[]?" a list
// or null. A record lists its keys with the shape of each.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"

namespace kelvra {

struct RecordShape {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;  // key and shape text, in order
};

class Shape {
 public:
  // Parses `text`; record names are looked up in `records`. Throws std::invalid_argument
  // for text that does not parse or names a record that is not there.
  static Shape parse(std::string_view text, const std::map<std::string, Shape>& records = {});
  // The shape of the record `record`, whose field shapes may name the records in `records`
  // (and itself). Throws std::invalid_argument like parse.
  static std::map<std::string, Shape> parse_records(const std::vector<RecordShape>& records);

  // Empty when `value` has this shape; otherwise where and how it differs, e.g.
  // "[2].version: expected string or null, got 5".
  std::optional<std::string> mismatch(const Json& value) const;

  // The record names this shape uses, directly or through other records.
  void collect_records(std::vector<std::string>& names) const;

  struct Node;

 private:
  explicit Shape(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

}  // namespace kelvra
