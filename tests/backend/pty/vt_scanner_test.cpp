// The stream scanner beside the screen library: the modes, region, cursor style and title it
// keeps, faint passed on as font 1, and sequences split across reads.
#include "pty/vt_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvra {
namespace {

std::string pass(VtScanner& scanner, std::string_view text) {
  return scanner.scan(text);
}

TEST(VtScanner, RewritesFaintOnlyWhereItIsAnAttribute) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"\x1b[2mdim\x1b[22m", "\x1b[11mdim\x1b[22;10m"},
      {"\x1b[1;2;3m", "\x1b[1;11;3m"},
      // Colour parameters are not attributes: 38;5;2 is green, 38;2;... is RGB.
      {"\x1b[38;5;2m", "\x1b[38;5;2m"},
      {"\x1b[38;2;2;2;2;2m", "\x1b[38;2;2;2;2;11m"},
      {"\x1b[48;5;22;2m", "\x1b[48;5;22;11m"},
      {"\x1b[4:3m", "\x1b[4:3m"},
      {"\x1b[m", "\x1b[m"},
      // Not SGR: passed on as it came.
      {"\x1b[2J\x1b[2K\x1b[?2m", "\x1b[2J\x1b[2K\x1b[?2m"},
      {"\x1b]0;a 2m title\x07x", "\x1b]0;a 2m title\x07x"},
      {"plain\r\n", "plain\r\n"},
  };
  for (const auto& c : cases) {
    VtScanner scanner;
    EXPECT_EQ(pass(scanner, c.in), c.out) << c.in;
  }
}

TEST(VtScanner, KeepsModesAndRestoresTheOnesThatDifferFromAFreshTerminal) {
  struct Case {
    const char* in;
    const char* restore;
  };
  const Case cases[] = {
      {"", ""},
      {"\x1b[?1h\x1b=", "\x1b[?1h\x1b="},
      {"\x1b[?1h\x1b[?1l", ""},
      {"\x1b[?1000;1006h", "\x1b[?1000h\x1b[?1006h"},
      {"\x1b[?2004h\x1b[?25l", "\x1b[?25l\x1b[?2004h"},
      {"\x1b[?7l", "\x1b[?7l"},
      {"\x1b[5 q", "\x1b[5 q"},
      {"\x1b]2;build: ok\x07", "\x1b]2;build: ok\x07"},
      {"\x1b]0;tab\x1b\\", "\x1b]2;tab\x07"},
      // A soft reset puts cursor keys and the cursor back; a full reset everything.
      {"\x1b[?1h\x1b[?25l\x1b[?2004h\x1b[!p", "\x1b[?2004h"},
      {"\x1b[?1h\x1b[?2004h\x1b=\x1b"
       "c",
       ""},
      // The alternate screen is not a mode to restore: the screen's writer switches.
      {"\x1b[?1049h\x1b[?47h", ""},
  };
  for (const auto& c : cases) {
    VtScanner scanner;
    pass(scanner, c.in);
    EXPECT_EQ(scanner.restore_sequence(), c.restore) << c.in;
  }
}

TEST(VtScanner, FollowsTheScrollingRegionUntilResetOrResize) {
  VtScanner scanner;
  pass(scanner, "\x1b[3;20r");
  ASSERT_TRUE(scanner.scroll_region());
  EXPECT_EQ(*scanner.scroll_region(), std::make_pair(3, 20));
  pass(scanner, "\x1b[r");
  EXPECT_FALSE(scanner.scroll_region());
  pass(scanner, "\x1b[5r");
  EXPECT_EQ(*scanner.scroll_region(), std::make_pair(5, 0));
  scanner.resized();
  EXPECT_FALSE(scanner.scroll_region());
}

TEST(VtScanner, ASequenceSplitAcrossReadsIsReadWhole) {
  const std::string stream = "a\x1b[2;38;5;2mb\x1b[?2004hc\x1b]2;t\x1b\\d\x1b[?1l\x1b[?1he";
  const std::string whole = [&] {
    VtScanner s;
    return pass(s, stream);
  }();
  EXPECT_EQ(whole, "a\x1b[11;38;5;2mb\x1b[?2004hc\x1b]2;t\x1b\\d\x1b[?1l\x1b[?1he");
  // Every split point gives the same bytes and the same state.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    VtScanner s;
    std::string text = s.scan(stream.substr(0, cut));
    text += s.scan(stream.substr(cut));
    EXPECT_EQ(text, whole) << "cut at " << cut;
    EXPECT_EQ(s.title(), "t") << "cut at " << cut;
    EXPECT_EQ(s.restore_sequence(), "\x1b[?1h\x1b[?2004h\x1b]2;t\x07") << "cut at " << cut;
  }
}

TEST(VtScanner, OverlongAndCancelledSequencesPassThrough) {
  VtScanner scanner;
  const std::string longer = "\x1b[" + std::string(VtScanner::kMaxSequence + 10, '1') + "m";
  EXPECT_EQ(pass(scanner, longer + "z"), longer + "z");
  EXPECT_EQ(pass(scanner, "\x1b[1\x18q\x1b]0;abc\x1b[2mx"), "\x1b[1\x18q\x1b]0;abc\x1b[11mx");
  // The cancelled title was not taken.
  EXPECT_EQ(scanner.title(), "");
}

}  // namespace
}  // namespace kelvra
