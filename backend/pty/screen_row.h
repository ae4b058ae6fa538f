#pragma once
// One row of a terminal screen written out as text with SGR attributes, for a fresh
// terminal to draw exactly as the row stands: characters (wide and combining ones
// included), colours (default, the 256 palette entries by number, so that the page's theme
// still applies, and RGB), bold, faint, italic, underline styles, blink, inverse and
// strike-through.
#include <vterm.h>

#include <cstdint>
#include <string>

namespace kelvra {

struct ScreenRow {
  // The row's cells from the default pen on, up to the last cell that shows anything (a
  // character, a background colour, an underline), and back to the default pen at its end.
  std::string text;
  // The last column holds a character: the row most likely goes on in the next one (a
  // long line the terminal wrapped). The screen library does not keep the terminal's own
  // wrap flag, so a row that a program filled to its last column counts as wrapped too.
  bool wrapped = false;
  // Whether the row shows nothing at all.
  bool empty() const { return text.empty(); }
};

// `cells` holds `cols` cells as the screen library gives them (the right half of a wide
// character has the character U+FFFFFFFF).
ScreenRow encode_row(const VTermScreenCell* cells, int cols);

// The SGR sequence that sets the pen of `cell` from the default pen ("" for the default).
std::string sgr_of(const VTermScreenCell& cell);

// Whether the screen library places `cp` in two cells.
bool is_wide(std::uint32_t cp);

// Appends `cp` to `out` as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

}  // namespace kelvra
