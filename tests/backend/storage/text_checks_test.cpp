/*
 * Runs two text predicates over tables of inputs paired with the expected verdict. EXPECT_EQ lets
 * the loop go on after a wrong verdict, so one run reports every failing row.
 */
#include "storage/text_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvra {
namespace {

// Shared by both tests. A plain literal ends at its first NUL, so a row with an embedded one must
// pass its length: std::string("[1]\0", 4) holds four bytes.
struct JsonCase {
  std::string text;
  bool valid;
};

TEST(IsJsonText, AcceptsWhatThePageParserAccepts) {
  const JsonCase cases[] = {
      {"{}", true},
      {" \t\r\n[ ]\n", true},
      {"0", true},
      {"-0.5e+10", true},
      {"1e400", true},        // Infinity for the page, not an error
      {"\"\\ud800\"", true},  // lone surrogate escape
      {"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9\"", true},
      {"{\"a\":[1,{\"b\":null}],\"c\":true,\"d\":false}", true},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", true},
      {std::string(100000, '[') + std::string(100000, ']'), true},  // deep, no recursion
      {"", false},
      {"   ", false},
      {"{", false},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{\"a\" 1}", false},
      {"{a:1}", false},
      {"[1 2]", false},
      {"{} {}", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"+1", false},
      {"1e", false},
      {"NaN", false},
      {"tru", false},
      {"nul", false},
      {"'a'", false},
      {"\"a\tb\"", false},  // raw control character
      {"\"\\x41\"", false},
      {"\"\\u12\"", false},
      {"\"open", false},
      {"[1] // c", false},
      {"\xEF\xBB\xBF{}", false},  // byte-order mark
      {"\"caf\xC3\"", false},     // broken UTF-8 inside a string
      {std::string("[1]\0", 4), false},
      {std::string(100000, '['), false},
  };
  for (const JsonCase& c : cases) {
    // Cut to 40 bytes because the nesting rows are up to 200000 bytes long and would flood the
    // failure message.
    EXPECT_EQ(is_json_text(c.text), c.valid) << c.text.substr(0, 40);
  }
}

// The second accepted row joins sequences of two, three, four and four bytes and ends exactly at
// U+10FFFF (F4 8F BF BF); F4 90 80 80 is the next code point up. In the last row 'x' stands where
// a third, continuation byte is due.
TEST(IsValidUtf8, RejectsMalformedSequences) {
  const JsonCase cases[] = {
      {"ascii", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
      {"\xC3", false},
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
      {"\x80", false},
      {"\xE2\x82x", false},
  };
  for (const JsonCase& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace kelvra
