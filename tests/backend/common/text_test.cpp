#include "common/text.h"

#include <gtest/gtest.h>

namespace kelvra {
namespace {

struct LossyCase {
  std::string in;
  std::string out;
};

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xC3", R},                                 // truncated at the end
      {"\xE2\x82", R},                             // one subpart, not two
      {"\xE2\x82x", R + "x"},                      // broken by an ASCII byte
      {"\xED\xA0\x80", R + R + R},                 // surrogate: lead byte alone is a subpart
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},  // 4-byte emoji
      {"\xC0\xAF", R + R},                         // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(Utf8StreamDecoder, CarriesSplitCharactersIntoTheNextRead) {
  Utf8StreamDecoder d;
  EXPECT_EQ(d.decode("caf\xC3"), "caf");
  EXPECT_EQ(d.decode("\xA9!"), "\xC3\xA9!");
  // A four-byte character split over three reads.
  EXPECT_EQ(d.decode("\xF0"), "");
  EXPECT_EQ(d.decode("\x9F\x98"), "");
  EXPECT_EQ(d.decode("\x80"), "\xF0\x9F\x98\x80");
  // A truly invalid continuation still becomes U+FFFD and decoding goes on.
  EXPECT_EQ(d.decode("\xC3"), "");
  EXPECT_EQ(d.decode("x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(d.decode("\xE2\x82"), "");
  EXPECT_EQ(d.finish(), "\xEF\xBF\xBD");
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_unicode(" \t\n main \r\n"), "main");
  EXPECT_EQ(trim_unicode("\xC2\x85x y\xE3\x80\x80"), "x y");  // U+0085, U+3000
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE2\x80\x83"), "");        // U+00A0, U+2003
  EXPECT_EQ(trim_unicode("a\xE2\x80\xA8"
                         "b"),
            "a\xE2\x80\xA8"
            "b");  // inner kept
}

}  // namespace
}  // namespace kelvra
