#pragma once
// A terminal's screen as its program has drawn it, kept on the backend side (libvterm) so
// that a page that attaches again, at any size, draws the screen as it is instead of a
// replay of old output: the scrollback, the main screen (and the alternate one while a
// full-screen program shows it), the cursor, the modes, the scrolling region, the cursor
// style and the title.
//
// A resize of the main screen rewraps its lines at the new width (the screen library cuts
// rows at the right edge): the rows are written again into a screen of the new size, rows
// the program filled to the last column joined with the next one. Growing with the cursor
// on the last row brings lines back from the scrollback, as terminals do; lines that no
// longer fit go into the scrollback.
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
  // then the screen, then the cursor, modes and title.
  std::string snapshot() const;

  // The screen's rows as plain text (trailing blanks dropped), and the scrollback's rows;
  // for tests and diagnostics.
  std::vector<std::string> screen_text() const;
  std::vector<std::string> scrollback_text() const;
  std::size_t scrollback_rows() const { return scrollback_.size(); }
  VTermPos cursor() const;
  VTermScreenCell cell(int row, int col) const;
  bool alternate() const { return scanner_.alternate(); }

 private:
  class Sink;
  struct Terminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
  };
  static int push_line(int cols, const VTermScreenCell* cells, void* user);
  Terminal make_terminal(int rows, int cols);
  void free_terminal(Terminal& t);
  void push_row(ScreenRow row);
  ScreenRow read_row(int row) const;
  std::vector<ScreenRow> read_screen() const;
  std::string pen_sgr() const;
  // Writes `rows` (of `old_cols` columns) into the fresh terminal as lines, rewrapped at its
  // width, and puts the cursor where `cursor` was among them.
  void refill(const std::vector<ScreenRow>& rows, VTermPos cursor, int old_cols);
  void feed_raw(std::string_view text);

  int rows_;
  int cols_;
  Terminal term_;
  VtScanner scanner_;
  std::deque<ScreenRow> scrollback_;
  std::size_t scrollback_bytes_ = 0;
  // The main screen as it was when the program switched to the alternate one.
  std::vector<ScreenRow> saved_main_;
  VTermPos saved_cursor_{0, 0};
  // Lines pushed into the scrollback while refilling (counted to place the cursor).
  std::size_t pushed_ = 0;
};

}  // namespace kelvra
