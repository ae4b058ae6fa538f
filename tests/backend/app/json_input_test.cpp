// Input JSON is refused past a fixed nesting depth while it is parsed, and values quoted back
// in error texts are cut to their start.
#include "app/json_input.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvra {
namespace {

std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

std::string parse_error(const std::string& text) {
  try {
    (void)parse_input_json(text);
  } catch (const InvalidJson& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(InputJson, NestingIsRefusedPastTheLimitWhileParsing) {
  EXPECT_EQ(parse_error(nested(kMaxJsonDepth)), "(parsed)");
  EXPECT_EQ(parse_error(nested(kMaxJsonDepth + 1)), "nested deeper than 512 levels");
  // Far deeper input is refused as soon as the limit is passed: nothing recursive ever
  // walks it (a recursive copy or print of 1,000,000 levels would overflow the stack).
  EXPECT_EQ(parse_error(std::string(1'000'000, '[')), "nested deeper than 512 levels");
  std::string objects;
  for (int i = 0; i < 600; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects + "1" + std::string(600, '}')), "nested deeper than 512 levels");
}

TEST(InputJson, AParseErrorIsCutShort) {
  // The parser's message quotes the token it read last: here a 10 MB unterminated string.
  const std::string error = parse_error("\"" + std::string(10'000'000, 'x'));
  EXPECT_LE(error.size(), 203u);
  EXPECT_NE(error.find("parse error"), std::string::npos) << error;
  EXPECT_EQ(error.substr(error.size() - 3), "\xE2\x80\xA6");
}

struct ExcerptCase {
  Json value;
  std::size_t limit;
  std::string text;
};

TEST(InputJson, ExcerptsShowTheStartOfAValue) {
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
