// The screen kept for a page that attaches again: what its snapshot draws into a fresh
// terminal equals the screen it was taken of (cells, attributes, colours, cursor, scrollback,
// the alternate screen), for random cursor-addressed output too, and a resize rewraps lines.
#include "pty/terminal_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvra {
namespace {

bool same_color(const VTermColor& a, const VTermColor& b) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&a) != VTERM_COLOR_IS_DEFAULT_FG(&b)) return false;
  if (VTERM_COLOR_IS_DEFAULT_BG(&a) != VTERM_COLOR_IS_DEFAULT_BG(&b)) return false;
  if (VTERM_COLOR_IS_DEFAULT_FG(&a) || VTERM_COLOR_IS_DEFAULT_BG(&a)) return true;
  if (VTERM_COLOR_IS_INDEXED(&a) != VTERM_COLOR_IS_INDEXED(&b)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// A cell as text, for messages: its first character and its attributes.
std::string describe(const VTermScreenCell& c) {
  return "U+" + std::to_string(c.chars[0]) + " w" + std::to_string(c.width) + " b" +
         std::to_string(c.attrs.bold) + " u" + std::to_string(c.attrs.underline) + " i" +
         std::to_string(c.attrs.italic) + " k" + std::to_string(c.attrs.blink) + " r" +
         std::to_string(c.attrs.reverse) + " s" + std::to_string(c.attrs.strike) + " f" +
         std::to_string(c.attrs.font);
}

// The first cell that differs between two screens of the same size, as a message ("" if none).
std::string difference(const TerminalScreen& a, const TerminalScreen& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols()) return "sizes differ";
  for (int r = 0; r < a.rows(); ++r) {
    for (int c = 0; c < a.cols(); ++c) {
      const VTermScreenCell x = a.cell(r, c);
      const VTermScreenCell y = b.cell(r, c);
      const std::string at = "row " + std::to_string(r) + " col " + std::to_string(c) + " (" +
                             describe(x) + " vs " + describe(y) + "): ";
      // A blank cell, a written space and the right half of a wide character that was
      // overwritten look the same; all count as blank.
      const auto orphan = [c, r](const TerminalScreen& s, const VTermScreenCell& cell) {
        // The left half of a wide character whose right half was written over.
        if (cell.width == 1 && is_wide(cell.chars[0])) return true;
        if (cell.chars[0] != 0xFFFFFFFFu) return false;
        if (c == 0) return true;
        const VTermScreenCell left = s.cell(r, c - 1);
        return !is_wide(left.chars[0]) || left.width != 2;
      };
      if (orphan(a, x) || orphan(b, y)) {
        if ((orphan(a, x) || x.chars[0] == 0 || x.chars[0] == ' ') &&
            (orphan(b, y) || y.chars[0] == 0 || y.chars[0] == ' ')) {
          continue;
        }
        return at + "characters differ";
      }
      // The right half of a wide character draws with the left half's attributes.
      if (x.chars[0] == 0xFFFFFFFFu || y.chars[0] == 0xFFFFFFFFu) {
        if (x.chars[0] != y.chars[0]) return at + "characters differ";
        continue;
      }
      const auto ch = [](std::uint32_t v) { return v == ' ' ? 0u : v; };
      for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL; ++k) {
        if (ch(x.chars[k]) != ch(y.chars[k])) return at + "characters differ";
        if (x.chars[k] == 0) break;
      }
      // (The library reports a narrow character before a stray right half as two wide.)
      if (is_wide(x.chars[0]) && x.width != y.width) return at + "widths differ";
      // A blank cell shows only its background: the screen library keeps the whole pen of an
      // erasure, terminals only its background.
      const bool blank = ch(x.chars[0]) == 0;
      const bool same = x.attrs.underline == y.attrs.underline &&
                        x.attrs.reverse == y.attrs.reverse && x.attrs.strike == y.attrs.strike &&
                        x.attrs.bold == y.attrs.bold && x.attrs.italic == y.attrs.italic &&
                        x.attrs.blink == y.attrs.blink && x.attrs.font == y.attrs.font;
      if (!blank && !same) return at + "attributes differ";
      // Without a character only the background shows.
      if (x.chars[0] != 0 && x.chars[0] != ' ' && !same_color(x.fg, y.fg)) return at + "fg differs";
      if (!same_color(x.bg, y.bg)) return at + "bg differs";
    }
  }
  const VTermPos p = a.cursor();
  const VTermPos q = b.cursor();
  if (p.row != q.row || p.col != q.col) {
    return "cursor " + std::to_string(p.row) + "," + std::to_string(p.col) + " vs " +
           std::to_string(q.row) + "," + std::to_string(q.col);
  }
  return "";
}

// A fresh screen of the same size that has drawn `screen`'s snapshot.
std::unique_ptr<TerminalScreen> redrawn(const TerminalScreen& screen) {
  auto copy = std::make_unique<TerminalScreen>(screen.rows(), screen.cols());
  copy->feed(screen.snapshot());
  return copy;
}

// Random output of the kind full-screen programs and agents write: cursor moves, colours
// (palette and RGB), attributes with faint, wide characters and combining marks, erasures,
// line feeds that scroll, and long lines that wrap.
std::string random_output(std::mt19937& rng, int rows, int cols, int pieces) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const words[] = {
      "foo", "bar", "→", "界", "é",        "e\xcc\x81", "🙂",
      "│",   "═",   " ", "$ ", "Working…", "a",         "long-identifier"};
  std::string out;
  for (int i = 0; i < pieces; ++i) {
    switch (pick(10)) {
      case 0:
        out +=
            "\x1b[" + std::to_string(1 + pick(rows)) + ";" + std::to_string(1 + pick(cols)) + "H";
        break;
      case 1: {
        static const char* const sgr[] = {"0",   "1",  "2",        "3",       "4",
                                          "4:3", "5",  "7",        "9",       "22",
                                          "31",  "92", "38;5;208", "48;5;17", "38;2;10;200;30",
                                          "44",  "39", "49",       "1;2",     "24"};
        out += std::string("\x1b[") + sgr[pick(20)] + "m";
        break;
      }
      case 2:
        out += "\x1b[" + std::to_string(pick(3)) + "K";
        break;
      case 3:
        out += pick(4) == 0 ? "\r\n" : "\n";
        break;
      case 4:
        out += std::string(static_cast<std::size_t>(pick(cols * 2)), 'x');
        break;
      default:
        out += words[pick(14)];
        break;
    }
  }
  return out;
}

TEST(TerminalScreen, SnapshotRedrawsRandomOutputCellForCell) {
  std::mt19937 rng(1234);
  for (int run = 0; run < 200; ++run) {
    const int rows = 3 + static_cast<int>(rng() % 20);
    const int cols = 5 + static_cast<int>(rng() % 60);
    TerminalScreen screen(rows, cols);
    screen.feed(random_output(rng, rows, cols, 200));
    const auto copy = redrawn(screen);
    ASSERT_EQ(difference(screen, *copy), "") << "run " << run << " (" << rows << "x" << cols << ")";
    ASSERT_EQ(copy->scrollback_text(), screen.scrollback_text()) << "run " << run;
  }
}

TEST(TerminalScreen, SnapshotKeepsTheMainScreenBehindTheAlternateOne) {
  TerminalScreen screen(5, 20);
  screen.feed("$ ls\r\n\x1b[32mfile.txt\x1b[0m\r\n$ vim");
  screen.feed("\x1b[?1049h\x1b[H\x1b[2Jvim text\x1b[5;1H\x1b[7m-- INSERT --\x1b[0m\x1b[1;4H");
  const auto copy = redrawn(screen);
  EXPECT_TRUE(copy->alternate());
  EXPECT_EQ(difference(screen, *copy), "");
  // Both leave the alternate screen: the main screen is back, the same in both.
  screen.feed("\x1b[?1049l");
  copy->feed("\x1b[?1049l");
  EXPECT_EQ(difference(screen, *copy), "");
  EXPECT_EQ(copy->screen_text()[1], "file.txt");
}

TEST(TerminalScreen, ScrollbackIsKeptAndBounded) {
  TerminalScreen screen(4, 10);
  for (int i = 0; i < 20; ++i) screen.feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(screen.scrollback_rows(), 17u);
  const auto copy = redrawn(screen);
  EXPECT_EQ(copy->scrollback_text(), screen.scrollback_text());
  EXPECT_EQ(copy->scrollback_text().front(), "line 0");

  TerminalScreen big(2, 10);
  for (std::size_t i = 0; i < TerminalScreen::kScrollbackRows + 50; ++i) big.feed("x\r\n");
  EXPECT_EQ(big.scrollback_rows(), TerminalScreen::kScrollbackRows);
}

TEST(TerminalScreen, ModesTitleAndRegionReachTheRedrawnScreen) {
  TerminalScreen screen(10, 30);
  screen.feed("\x1b]2;claude: fix tests\x07\x1b[?2004h\x1b[?1h\x1b[?25l\x1b[2;8r\x1b[5;3Hhere");
  const std::string snap = screen.snapshot();
  EXPECT_NE(snap.find("\x1b]2;claude: fix tests\x07"), std::string::npos);
  EXPECT_NE(snap.find("\x1b[?2004h"), std::string::npos);
  EXPECT_NE(snap.find("\x1b[?1h"), std::string::npos);
  EXPECT_NE(snap.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(snap.find("\x1b[2;8r"), std::string::npos);
  EXPECT_EQ(difference(screen, *redrawn(screen)), "");
}

TEST(TerminalScreen, ResizeRewrapsLinesAndKeepsTheCursorOnItsCharacter) {
  TerminalScreen screen(6, 20);
  // A command line longer than the screen is wide, typed at a prompt.
  const std::string line = "$ echo '# appended from terminal' >> src/util.py";
  screen.feed("first\r\n" + line);
  ASSERT_EQ(screen.screen_text()[1], line.substr(0, 20));
  screen.resize(6, 80);
  EXPECT_EQ(screen.screen_text()[0], "first");
  EXPECT_EQ(screen.screen_text()[1], line);
  EXPECT_EQ(screen.cursor().row, 1);
  EXPECT_EQ(screen.cursor().col, static_cast<int>(line.size()));
  screen.resize(6, 12);
  // The line fills rows of 12 columns, from the row after "first" on.
  for (std::size_t i = 0; i * 12 < line.size(); ++i) {
    std::string part = line.substr(i * 12, 12);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    EXPECT_EQ(screen.screen_text()[1 + i], part) << "row " << 1 + i;
  }
  // Typing goes on where the cursor was: at the end of the line.
  screen.feed("!");
  screen.resize(6, 80);
  EXPECT_EQ(screen.screen_text()[1], line + "!");
}

TEST(TerminalScreen, ShrinkingPushesRowsToTheScrollbackAndGrowingBringsThemBack) {
  TerminalScreen screen(6, 20);
  for (int i = 0; i < 5; ++i) screen.feed("row " + std::to_string(i) + "\r\n");
  screen.feed("$ ");
  screen.resize(3, 20);
  EXPECT_EQ(screen.screen_text(), (std::vector<std::string>{"row 3", "row 4", "$"}));
  EXPECT_EQ(screen.scrollback_text(), (std::vector<std::string>{"row 0", "row 1", "row 2"}));
  screen.resize(6, 20);
  EXPECT_EQ(screen.screen_text(),
            (std::vector<std::string>{"row 0", "row 1", "row 2", "row 3", "row 4", "$"}));
  EXPECT_EQ(screen.scrollback_rows(), 0u);
  EXPECT_EQ(screen.cursor().row, 5);
  EXPECT_EQ(screen.cursor().col, 2);
}

TEST(TerminalScreen, ResizeInTheAlternateScreenKeepsTheMainScreenForLater) {
  TerminalScreen screen(4, 20);
  screen.feed("$ make\r\nok\r\n$ htop");
  screen.feed("\x1b[?1049h\x1b[Htop screen");
  screen.resize(5, 30);
  EXPECT_TRUE(screen.alternate());
  EXPECT_EQ(screen.screen_text()[0], "top screen");
  screen.feed("\x1b[?1049l");
  EXPECT_EQ(screen.screen_text()[0], "$ make");
  EXPECT_EQ(screen.screen_text()[2], "$ htop");
}

}  // namespace
}  // namespace kelvra
