#include "common/excerpt.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"

namespace kelvra {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// sequence.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// The length of the UTF-8 sequence that `lead` starts (in valid UTF-8).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// How JSON writes a control character.
std::string escaped(unsigned char c) {
  switch (c) {
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      return buf;
    }
  }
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
  // At most `limit` bytes of the value can be shown, so no more are looked at.
  const std::size_t taken = cut_point(text, limit);
  const std::string head = utf8_lossy(text.substr(0, taken));
  std::string out;
  bool cut = taken < text.size();
  for (std::size_t i = 0; i < head.size();) {
    const auto c = static_cast<unsigned char>(head[i]);
    const std::size_t n = sequence_length(c);
    const std::string piece = c < 0x20 || c == 0x7F ? escaped(c) : head.substr(i, n);
    if (out.size() + piece.size() > limit) {
      cut = true;
      break;
    }
    out += piece;
    i += n;
  }
  if (cut) out += kEllipsis;
  return out;
}

std::string json_excerpt(const Json& value, std::size_t limit) {
  std::string out;
  write_bounded(value, out, limit);
  return text_excerpt(out, limit);
}

}  // namespace kelvra
