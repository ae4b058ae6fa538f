// Values quoted back in error texts: only their start, whole characters, and no character
// that would cut the text short (a NUL) or break it (a line break).
#include "common/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvra {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

struct TextCase {
  const char* what;
  std::string text;
  std::size_t limit;
  std::string excerpt;
};

TEST(TextExcerpt, ShowsTheStartOfATextAndNoCharacterThatCutsOrBreaksIt) {
  const TextCase cases[] = {
      {"short and printable: as it is", "Settings", 80, "Settings"},
      {"empty", "", 80, ""},
      {"exactly the limit", std::string(80, 'x'), 80, std::string(80, 'x')},
      {"one byte over", std::string(81, 'x'), 80, std::string(80, 'x') + kEllipsis},
      {"10 MB", std::string(10'000'000, 'x'), 80, std::string(80, 'x') + kEllipsis},
      {"a NUL", std::string("a\0b", 3), 80, "a\\u0000b"},
      {"line breaks and tabs", "a\nb\r\tc\x7f", 80, "a\\nb\\r\\tc\\u007f"},
      {"an escape is never cut", std::string("abc\0", 4), 6, "abc" + kEllipsis},
      {"a character is never cut", "\xC3\xA9\xC3\xA9\xC3\xA9", 5, "\xC3\xA9\xC3\xA9" + kEllipsis},
      {"invalid UTF-8",
       "a\xFF"
       "b",
       80,
       "a\xEF\xBF\xBD"
       "b"},
      {"a replacement is never cut", std::string("ab\xFF", 3), 4, "ab" + kEllipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(text_excerpt(c.text, c.limit), c.excerpt) << c.what;
  EXPECT_EQ(text_excerpt(std::string(100, 'y')), std::string(kExcerptLimit, 'y') + kEllipsis);
}

struct ExcerptCase {
  Json value;
  std::size_t limit;
  std::string text;
};

TEST(JsonExcerpt, ShowsTheStartOfAValue) {
  const ExcerptCase cases[] = {
      {5, 80, "5"},
      {"short", 80, "\"short\""},
      {std::string(100, 'x'), 10, "\"xxxxxxxxx\xE2\x80\xA6"},
      {Json::array({1, 2, 3}), 80, "[1,2,3]"},
      {Json::array({111, 222, 333}), 6, "[111,2\xE2\x80\xA6"},
      {Json{{"key", "value"}}, 80, "{\"key\":\"value\"}"},
      // Never cut inside a character: "é" is two bytes.
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\"\xC3\xA9\xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_excerpt(c.value, c.limit), c.text) << c.value.dump();
}

}  // namespace
}  // namespace kelvra
