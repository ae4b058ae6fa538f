#include "app/json_input.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvra {
namespace {

// Builds the value from the parser's events in time linear in the input. (Json's own
// parser inserts each key of an object by a search through the keys before it, which is
// quadratic in the object's size: 100,000 keys took seconds, a million hours.) An object's
// members are collected as they come and put into the object at its end, with one sort to
// find repeated keys: as with Json's own parser, a repeated key keeps its first place and
// takes its last value.
class LinearBuilder : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool val) override { return add(Json(val)); }
  bool number_integer(number_integer_t val) override { return add(Json(val)); }
  bool number_unsigned(number_unsigned_t val) override { return add(Json(val)); }
  bool number_float(number_float_t val, const string_t&) override { return add(Json(val)); }
  bool string(string_t& val) override { return add(Json(std::move(val))); }
  bool binary(binary_t& val) override { return add(Json::binary(std::move(val))); }

  bool start_object(std::size_t) override {
    if (!open()) return false;
    stack_.emplace_back(true);
    return true;
  }
  bool key(string_t& val) override {
    stack_.back().members.emplace_back(std::move(val), Json());
    return true;
  }
  bool end_object() override {
    Json object = close_object(std::move(stack_.back().members));
    stack_.pop_back();
    return add(std::move(object));
  }
  bool start_array(std::size_t) override {
    if (!open()) return false;
    stack_.emplace_back(false);
    return true;
  }
  bool end_array() override {
    Json array = std::move(stack_.back().array);
    stack_.pop_back();
    return add(std::move(array));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  Json take() { return std::move(root_); }
  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }

 private:
  using Members = std::vector<std::pair<std::string, Json>>;

  struct Open {
    explicit Open(bool is_object) : is_object(is_object) {
      if (!is_object) array = Json::array();
    }
    bool is_object;
    Members members;  // an object's, in the order read; the last one's value comes next
    Json array;       // an array's elements so far
  };

  // `depth` containers around the one that starts here: refused at the limit.
  bool open() {
    if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  bool add(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (Open& top = stack_.back(); top.is_object) {
      top.members.back().second = std::move(value);
    } else {
      top.array.get_ref<Json::array_t&>().push_back(std::move(value));
    }
    return true;
  }

  static Json close_object(Members members) {
    // Sorted by key, and by place among equal keys.
    std::vector<std::size_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int c = members[a].first.compare(members[b].first);
      return c < 0 || (c == 0 && a < b);
    });
    std::vector<bool> repeated(members.size(), false);
    std::size_t kept = members.size();
    for (std::size_t run = 0; run < order.size();) {
      std::size_t end = run + 1;
      while (end < order.size() && members[order[end]].first == members[order[run]].first) {
        repeated[order[end]] = true;
        ++end;
      }
      if (end - run > 1) {
        members[order[run]].second = std::move(members[order[end - 1]].second);
        kept -= end - run - 1;
      }
      run = end;
    }
    Json object(Json::value_t::object);
    // Appended to the object's list of members directly: the object's own insert would
    // search the members before it again.
    auto& list = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    list.reserve(kept);
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!repeated[i])
        list.emplace_back(std::move(members[i].first), std::move(members[i].second));
    }
    return object;
  }

  std::vector<Open> stack_;
  Json root_;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

Json parse_input_json(std::string_view text) {
  LinearBuilder builder;
  if (Json::sax_parse(text, &builder)) return builder.take();
  if (builder.too_deep()) {
    throw InvalidJson("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  throw InvalidJson(text_excerpt(builder.error(), 200));
}

}  // namespace kelvra
