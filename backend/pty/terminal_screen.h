#pragma once
// A terminal's screen as its program has drawn it, kept on the backend side so that a page
// that attaches again, at any size, draws the screen as it is instead of a replay of old
// output: the scrollback, the main screen and the alternate one, the cursor, the modes, the
// scrolling region, the cursor style and the title.
//
// libvterm's state layer reads the output (escape sequences, cursor movement, scrolling
// regions, character sets, wide and combining characters) and tells this class what to draw
// where; the cells are kept here, row by row, so that a scroll moves rows instead of copying
// every cell of the screen (libvterm's own screen copies the whole screen on each line feed,
// which would make the backend slower than the page at taking in a flood).
//
// A resize of the main screen rewraps its lines at the new width: the rows are written
// again into a screen of the new size, rows the program filled to the last column joined
// with the next one. Growing with the cursor on the last row brings lines back from the
// scrollback, as terminals do; lines that no longer fit go into the scrollback.
//
// Not thread-safe: the owner serialises every call.
#include <vterm.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pty/screen_row.h"
#include "pty/vt_scanner.h"

namespace kelvra {

class TerminalScreen {
 public:
  // Rows of scrollback kept, and the most bytes they may take.
  static constexpr std::size_t kScrollbackRows = 5000;
  static constexpr std::size_t kScrollbackBytes = 4u << 20;

  TerminalScreen(int rows, int cols);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Output of the program (UTF-8 text, as the page gets it).
  void feed(std::string_view text);
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Text that draws this screen into a fresh terminal of rows() x cols(): the scrollback,
  // then the main screen (and the alternate one over it while it is shown), then the cursor,
  // modes and title.
  std::string snapshot() const;

  // The shown screen's rows as plain text (trailing blanks dropped), and the scrollback's
  // rows; for tests and diagnostics.
  std::vector<std::string> screen_text() const;
  std::vector<std::string> scrollback_text() const;
  std::size_t scrollback_rows() const { return scrollback_.size(); }
  VTermPos cursor() const { return cursor_; }
  // A cell of the shown screen (the right half of a wide character holds U+FFFFFFFF).
  VTermScreenCell cell(int row, int col) const;
  bool alternate() const { return alternate_; }

 private:
  using Row = std::vector<VTermScreenCell>;

  void open_terminal();
  void close_terminal();
  std::vector<Row>& grid() { return alternate_ ? alt_ : main_; }
  const std::vector<Row>& grid() const { return alternate_ ? alt_ : main_; }
  VTermScreenCell blank() const;
  void blank_cells(Row& row, int from, int to);
  void push_row(ScreenRow row);
  std::vector<ScreenRow> encode(const std::vector<Row>& rows) const;
  // Writes `rows` (of `old_cols` columns) into the fresh terminal as lines, rewrapped at its
  // width, and puts the cursor where `cursor` was among them.
  void refill(const std::vector<ScreenRow>& rows, VTermPos cursor, int old_cols);
  void feed_raw(std::string_view text);

  // The state layer's callbacks.
  static int on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user);
  static int on_movecursor(VTermPos pos, VTermPos old, int visible, void* user);
  static int on_scrollrect(VTermRect rect, int downward, int rightward, void* user);
  static int on_moverect(VTermRect dest, VTermRect src, void* user);
  static int on_erase(VTermRect rect, int selective, void* user);
  static int on_initpen(void* user);
  static int on_setpenattr(VTermAttr attr, VTermValue* val, void* user);
  static int on_settermprop(VTermProp prop, VTermValue* val, void* user);

  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermState* state_ = nullptr;
  VtScanner scanner_;
  std::vector<Row> main_;
  std::vector<Row> alt_;
  bool alternate_ = false;
  VTermPos cursor_{0, 0};
  VTermPos main_cursor_{0, 0};  // the main screen's cursor while the alternate one is shown
  VTermScreenCell pen_{};       // attributes and colours of what is written next
  std::deque<ScreenRow> scrollback_;
  std::size_t scrollback_bytes_ = 0;
  // Lines pushed into the scrollback while refilling (counted to place the cursor).
  std::size_t pushed_ = 0;
};

}  // namespace kelvra
