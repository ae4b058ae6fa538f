#include "app/json_input.h"

#include <algorithm>

namespace kelvra {
namespace {

struct TooDeep {};

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// sequence.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// Writes `v`'s JSON text into `out` until `out` holds more than `limit` bytes; false once
// it has stopped early.
bool write_bounded(const Json& v, std::string& out, std::size_t limit) {
  if (out.size() > limit) return false;
  switch (v.type()) {
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (!write_bounded(item, out, limit)) return false;
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (!write_bounded(Json(it.key()), out, limit)) return false;
        out += ':';
        if (!write_bounded(it.value(), out, limit)) return false;
      }
      out += '}';
      break;
    }
    case Json::value_t::string: {
      // Only as much of a long string as can be shown.
      const auto& s = v.get_ref<const std::string&>();
      const std::size_t room = limit + 1 - std::min(out.size(), limit + 1);
      const Json head = std::string(s.substr(0, cut_point(s, room + 4)));
      std::string quoted = head.dump(-1, ' ', false, Json::error_handler_t::replace);
      if (head.get_ref<const std::string&>().size() < s.size()) quoted.pop_back();  // open
      out += quoted;
      break;
    }
    default:
      out += v.dump();
  }
  return out.size() <= limit;
}

}  // namespace

std::string text_excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, cut_point(text, limit))) + std::string(kEllipsis);
}

std::string json_excerpt(const Json& value, std::size_t limit) {
  std::string out;
  write_bounded(value, out, limit);
  return text_excerpt(out, limit);
}

Json parse_input_json(std::string_view text) {
  try {
    return Json::parse(text, [](int depth, Json::parse_event_t event, Json&) {
      // `depth` counts the containers around the one that starts here.
      if ((event == Json::parse_event_t::array_start ||
           event == Json::parse_event_t::object_start) &&
          depth >= kMaxJsonDepth) {
        throw TooDeep{};
      }
      return true;
    });
  } catch (const TooDeep&) {
    throw InvalidJson("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  } catch (const Json::parse_error& e) {
    throw InvalidJson(text_excerpt(e.what(), 200));
  }
}

}  // namespace kelvra
