/*
 * Turns one row of terminal cells into text that a fresh terminal can draw. `encode_row` walks the
 * cells from left to right, keeps the pen it last wrote, and emits an SGR sequence from `sgr_of`
 * only where the next cell's pen differs. Characters go out through `append_utf8`, and `is_wide`
 * decides whether a right-half cell belongs to the character before it. Each row starts from and
 * ends on the default pen, so callers can join rows in any order. The one state kept between calls
 * is the per-thread scratch terminal and cache inside `is_wide`.
 */
#include "pty/screen_row.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kelvra {
namespace {

// Not a code point: `append_utf8` would turn it into U+FFFD, so `encode_row` handles it before
// writing characters.
constexpr std::uint32_t kWideRightHalf = 0xFFFFFFFFu;

// Each parameter brings its own leading semicolon, and a default colour adds nothing. Foreground
// index 1 gives ";31", index 9 gives ";91" and index 200 gives ";38;5;200".
void append_color(std::string& out, const VTermColor& color, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return;
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    const int i = color.indexed.idx;
    if (i < 8) {
      out += ';' + std::to_string((fg ? 30 : 40) + i);
    } else if (i < 16) {
      out += ';' + std::to_string((fg ? 90 : 100) + i - 8);
    } else {
      out += (fg ? ";38;5;" : ";48;5;") + std::to_string(i);
    }
    return;
  }
  out += (fg ? ";38;2;" : ";48;2;") + std::to_string(color.rgb.red) + ';' +
         std::to_string(color.rgb.green) + ';' + std::to_string(color.rgb.blue);
}

// The default flags are compared first: two default colours are equal whatever index or RGB value
// they also carry.
bool same_color(const VTermColor& a, const VTermColor& b, bool fg) {
  const bool a_default = fg ? VTERM_COLOR_IS_DEFAULT_FG(&a) : VTERM_COLOR_IS_DEFAULT_BG(&a);
  const bool b_default = fg ? VTERM_COLOR_IS_DEFAULT_FG(&b) : VTERM_COLOR_IS_DEFAULT_BG(&b);
  if (a_default || b_default) return a_default == b_default;
  if ((a.type & VTERM_COLOR_TYPE_MASK) != (b.type & VTERM_COLOR_TYPE_MASK)) return false;
  if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
  return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// Compares exactly the fields `sgr_of` writes; an attribute added to one must be added to the
// other, or pen changes get lost.
bool same_pen(const VTermScreenCell& a, const VTermScreenCell& b) {
  return a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
         a.attrs.italic == b.attrs.italic && a.attrs.blink == b.attrs.blink &&
         a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike &&
         a.attrs.font == b.attrs.font && same_color(a.fg, b.fg, true) &&
         same_color(a.bg, b.bg, false);
}

// Whether a cell shows something even without a character.
bool visible_blank(const VTermScreenCell& c) {
  return !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) || c.attrs.reverse || c.attrs.underline ||
         c.attrs.strike;
}

}  // namespace

bool is_wide(std::uint32_t cp) {
  // No character below U+1100 takes two cells.
  if (cp < 0x1100 || cp == kWideRightHalf) return false;
  // A cell's width as the library reports it also counts a stray right half after it, so
  // the library is asked how it places the character itself, in a scratch terminal.
  struct Scratch {
    // One row of four columns leaves room for both halves of a character written at column 0.
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt{vterm_new(1, 4), vterm_free};
    VTermScreen* screen = nullptr;
    std::unordered_map<std::uint32_t, bool> known;
    Scratch() {
      vterm_set_utf8(vt.get(), 1);
      screen = vterm_obtain_screen(vt.get());
      vterm_screen_reset(screen, 1);
    }
  };
  thread_local Scratch scratch;
  const auto it = scratch.known.find(cp);
  if (it != scratch.known.end()) return it->second;
  // Homes the cursor and clears the row, so nothing from the previous query is left in column 1.
  std::string text = "\x1b[H\x1b[2K";
  append_utf8(text, cp);
  vterm_input_write(scratch.vt.get(), text.data(), text.size());
  VTermScreenCell cell{};
  vterm_screen_get_cell(scratch.screen, VTermPos{0, 1}, &cell);
  const bool wide = cell.chars[0] == kWideRightHalf;
  // A full cache stops growing; further characters are still answered, by asking the terminal each
  // time.
  if (scratch.known.size() < 4096) scratch.known.emplace(cp, wide);
  return wide;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  // Surrogates and values past the Unicode range have no valid UTF-8 form and become U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The leading 0 resets the terminal first, so the result holds whatever pen came before: bold with
// foreground index 1 gives "\x1b[0;1;31m".
std::string sgr_of(const VTermScreenCell& c) {
  std::string params;
  if (c.attrs.bold) params += ";1";
  // The alternate font 1 stands for faint (see vt_scanner.h); other fonts are kept.
  if (c.attrs.font == 1) params += ";2";
  if (c.attrs.italic) params += ";3";
  if (c.attrs.underline == VTERM_UNDERLINE_SINGLE) params += ";4";
  // The colon makes 2 a sub-parameter of underline; ";4;2" would mean underline plus faint.
  if (c.attrs.underline == VTERM_UNDERLINE_DOUBLE) params += ";4:2";
  if (c.attrs.underline == VTERM_UNDERLINE_CURLY) params += ";4:3";
  if (c.attrs.blink) params += ";5";
  if (c.attrs.reverse) params += ";7";
  if (c.attrs.strike) params += ";9";
  if (c.attrs.font > 1) params += ';' + std::to_string(10 + c.attrs.font);
  append_color(params, c.fg, true);
  append_color(params, c.bg, false);
  if (params.empty()) return {};
  return "\x1b[0" + params + "m";
}

ScreenRow encode_row(const VTermScreenCell* cells, int cols) {
  ScreenRow row;
  if (cols <= 0) return row;
  row.text.reserve(static_cast<std::size_t>(cols) + 16);
  // Only erased cells (character 0) are trimmed; a space that was written counts as a character
  // and stays.
  int last = cols - 1;
  while (last >= 0 && cells[last].chars[0] == 0 && !visible_blank(cells[last])) --last;
  if (last < 0) return row;
  row.wrapped = cells[cols - 1].chars[0] != 0;

  VTermScreenCell pen{};
  pen.fg.type = VTERM_COLOR_DEFAULT_FG;
  pen.bg.type = VTERM_COLOR_DEFAULT_BG;
  // Tracks whether the pen last written is the default, which decides if the row needs a closing
  // reset.
  bool default_pen = true;
  bool after_wide = false;
  for (int col = 0; col <= last; ++col) {
    const VTermScreenCell& c = cells[col];
    if (c.chars[0] == kWideRightHalf) {
      if (after_wide) {
        // The wide character already moved the terminal over this column, so writing anything here
        // would shift the rest of the row.
        after_wide = false;
        continue;
      }
      // The right half of a wide character whose left half was overwritten.
      VTermScreenCell blank = c;
      blank.chars[0] = ' ';
      blank.chars[1] = 0;
      if (!same_pen(blank, pen)) {
        const std::string sgr = sgr_of(blank);
        // `sgr_of` returns nothing for the default pen, so going back to it from another pen needs
        // an explicit reset.
        row.text += sgr.empty() ? "\x1b[0m" : sgr;
        pen = blank;
        default_pen = sgr.empty();
      }
      row.text += ' ';
      continue;
    }
    const bool wide = is_wide(c.chars[0]);
    // Width alone is not enough: a narrow character before a stray right half may report 2, and
    // that half must still be written as a space.
    after_wide = wide && c.width == 2;
    // A wide character whose right half was written over: terminals show neither half.
    const bool broken = wide && c.width == 1;
    if (!same_pen(c, pen)) {
      const std::string sgr = sgr_of(c);
      row.text += sgr.empty() ? "\x1b[0m" : sgr;
      pen = c;
      default_pen = sgr.empty();
    }
    if (c.chars[0] == 0 || broken) {
      row.text += ' ';
      continue;
    }
    if (c.chars[0] < 0x80 && c.chars[1] == 0) {
      row.text += static_cast<char>(c.chars[0]);
      continue;
    }
    // A full cell has no terminating 0, hence the bound on the array size.
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k] != 0; ++k) {
      append_utf8(row.text, c.chars[k]);
    }
  }
  if (!default_pen) row.text += "\x1b[0m";
  return row;
}

}  // namespace kelvra
