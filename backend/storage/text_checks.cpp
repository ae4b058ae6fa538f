/*
 * Decides whether a text is exactly one JSON value, without building that value. is_json_text
 * checks the encoding and then lets a JsonScanner walk the bytes once, from left to right. Its
 * value_start descends to the next scalar or empty container, and run handles the commas and
 * closing brackets after it. Open containers sit on a heap vector rather than the call stack, so
 * deep nesting costs one byte per level.
 */
#include "storage/text_checks.h"

#include <cstddef>
#include <vector>

namespace kelvra {

namespace {

// Good for a single run: the position only moves forward and nothing resets it or the stack after
// a failure.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view s) : s_(s) {}

  // For `[1,{"a":2}]`, value_start pushes '[' and takes 1, and the comma leads back to it. It then
  // pushes '{', reads the key and takes 2; '}' and ']' empty the stack at the end of the text,
  // giving true.
  bool run() {
    for (;;) {
      skip_ws();
      if (!value_start()) return false;
      // After a complete value: close containers or move on to the next element.
      for (;;) {
        skip_ws();
        // With nothing open, only the end may follow, so `1 2` fails here.
        if (stack_.empty()) return i_ == s_.size();
        if (i_ == s_.size()) return false;
        const char c = s_[i_++];
        if (stack_.back() == '[') {
          if (c == ']') {
            stack_.pop_back();
            continue;
          }
          if (c != ',') return false;
          break;
        }
        if (c == '}') {
          stack_.pop_back();
          continue;
        }
        if (c != ',') return false;
        skip_ws();
        // A key must follow the comma, which rejects `{"a":1,}`. In an array, value_start rejects
        // `[1,]` because ']' starts no value.
        if (!member_key()) return false;
        break;
      }
    }
  }

 private:
  // Consumes one complete value, or opens containers until it reaches a complete scalar or
  // empty container (their closing is left to run()). False on a syntax error.
  bool value_start() {
    for (;;) {
      if (i_ == s_.size()) return false;
      const char c = s_[i_];
      if (c == '[') {
        ++i_;
        skip_ws();
        // An empty container is never pushed; run() sees it as a finished value.
        if (peek(']')) {
          ++i_;
          return true;
        }
        stack_.push_back('[');
        continue;  // the first element follows
      }
      if (c == '{') {
        ++i_;
        skip_ws();
        if (peek('}')) {
          ++i_;
          return true;
        }
        stack_.push_back('{');
        if (!member_key()) return false;
        continue;
      }
      if (c == '"') return string();
      if (c == '-' || (c >= '0' && c <= '9')) return number();
      return literal("true") || literal("false") || literal("null");
    }
  }

  // `"key" :` followed by white space, leaving the scanner at the member's value.
  bool member_key() {
    if (!peek('"') || !string()) return false;
    skip_ws();
    if (!peek(':')) return false;
    ++i_;
    skip_ws();
    return true;
  }

  bool string() {
    ++i_;  // opening quote
    while (i_ < s_.size()) {
      // Unsigned, because bytes of multi-byte UTF-8 characters could be negative as char and fail
      // the control character test below.
      const auto c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (i_ == s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          for (int k = 0; k < 4; ++k) {
            if (i_ == s_.size() || !is_hex(s_[i_])) return false;
            ++i_;
          }
          break;
        default:
          return false;
      }
    }
    return false;
  }

  bool number() {
    if (peek('-')) ++i_;
    // A leading zero ends the integer part: in `01` the 1 is left over, and run() refuses it.
    if (peek('0')) {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (peek('.')) {
      ++i_;
      if (!digits()) return false;
    }
    if (peek('e') || peek('E')) {
      ++i_;
      if (peek('+') || peek('-')) ++i_;
      if (!digits()) return false;
    }
    return true;
  }

  bool digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    // False for an empty run, which is what rejects `1.`, `1e` and a lone `-`.
    return i_ > start;
  }

  // Moves the position only on a match, so value_start can try one word after another.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  void skip_ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
      ++i_;
    }
  }

  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  static bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<char> stack_;  // open containers, '[' or '{'
};

}  // namespace

bool is_json_text(std::string_view text) {
  // The encoding is checked first because string() lets every byte from 0x80 up through.
  return is_valid_utf8(text) && JsonScanner(text).run();
}

}  // namespace kelvra
