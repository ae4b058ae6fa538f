// Input JSON is parsed in time linear in its length (objects with very many keys included),
// refused past a fixed nesting depth while it is parsed, and a parser's message quoting it is
// cut short.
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

// `count` members "k0":0, "k1":1, ... in one object.
std::string object_of(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return text + "}";
}

TEST(InputJson, AnObjectWithAMillionKeysIsParsed) {
  // Inserting each key after a search through the keys before it (a quadratic parse) would
  // take hours here; the parse is linear.
  constexpr std::size_t kKeys = 1'000'000;
  const Json parsed = parse_input_json("[" + object_of(kKeys) + ",{\"after\":true}]");
  ASSERT_EQ(parsed.size(), 2u);
  const Json& object = parsed[0];
  ASSERT_EQ(object.size(), kKeys);
  // In the order read, each with its own value.
  std::size_t i = 0;
  for (auto it = object.begin(); it != object.end(); ++it, ++i) {
    if (it.key() != "k" + std::to_string(i) || it.value() != i) {
      FAIL() << "member " << i << " is " << it.key() << ":" << it.value().dump();
    }
  }
  EXPECT_EQ(parsed[1], Json({{"after", true}}));
}

TEST(InputJson, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
  struct Case {
    const char* text;
    const char* parsed;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"b":1,"a":2,"b":3,"b":4,"c":5})", R"({"b":4,"a":2,"c":5})"},
      {R"({"x":{"y":1,"y":2},"x":[1]})", R"({"x":[1]})"},
      {R"([{"":1,"":2},{}])", R"([{"":2},{}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_input_json(c.text).dump(), c.parsed) << c.text;
  // The same with a repeat among many keys.
  const Json many = parse_input_json(object_of(1000).insert(1, R"("k500":"again",)"));
  EXPECT_EQ(many.size(), 1000u);
  EXPECT_EQ(many.begin().key(), "k500");
  EXPECT_EQ(many["k500"], 500);
}

TEST(InputJson, ValuesOfEveryKindKeepTheirTypes) {
  const char* text = R"({"n":null,"t":true,"f":false,"i":-5,"u":18446744073709551615,)"
                     R"("d":1.5,"s":"\u00e9\n","a":[],"o":{},"aa":[[1],[{"k":[]}]]})";
  const Json parsed = parse_input_json(text);
  EXPECT_EQ(parsed, Json::parse(text));
  EXPECT_TRUE(parsed["i"].is_number_integer() && !parsed["i"].is_number_unsigned());
  EXPECT_TRUE(parsed["u"].is_number_unsigned());
  EXPECT_TRUE(parsed["d"].is_number_float());
}

TEST(InputJson, AParseErrorIsCutShort) {
  // The parser's message quotes the token it read last: here a 10 MB unterminated string.
  const std::string error = parse_error("\"" + std::string(10'000'000, 'x'));
  EXPECT_LE(error.size(), 203u);
  EXPECT_NE(error.find("parse error"), std::string::npos) << error;
  EXPECT_EQ(error.substr(error.size() - 3), "\xE2\x80\xA6");
}

}  // namespace
}  // namespace kelvra
