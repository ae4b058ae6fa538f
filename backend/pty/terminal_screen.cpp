#include "pty/terminal_screen.h"

#include <algorithm>
#include <cstdint>

namespace kelvra {
namespace {

constexpr std::uint32_t kWideRightHalf = 0xFFFFFFFFu;

std::string cup(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

// Hands text straight to a terminal (what the screen writes into one of its own).
class RawSink : public VtSink {
 public:
  explicit RawSink(VTerm* vt) : vt_(vt) {}
  void feed(std::string_view bytes) override { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void alternate_screen(bool) override {}

 private:
  VTerm* vt_;
};

void discard_output(const char*, std::size_t, void*) {}

}  // namespace

// Feeds the program's output to the screen library and reads the main screen just before
// the program leaves it for the alternate one.
class TerminalScreen::Sink : public VtSink {
 public:
  explicit Sink(TerminalScreen& screen) : screen_(screen) {}
  void feed(std::string_view bytes) override {
    vterm_input_write(screen_.term_.vt, bytes.data(), bytes.size());
  }
  void alternate_screen(bool on) override {
    if (on) {
      screen_.saved_main_ = screen_.read_screen();
      screen_.saved_cursor_ = screen_.cursor();
    } else {
      screen_.saved_main_.clear();
    }
  }

 private:
  TerminalScreen& screen_;
};

TerminalScreen::TerminalScreen(int rows, int cols)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)) {
  term_ = make_terminal(rows_, cols_);
}

TerminalScreen::~TerminalScreen() {
  free_terminal(term_);
}

TerminalScreen::Terminal TerminalScreen::make_terminal(int rows, int cols) {
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.sb_pushline = &TerminalScreen::push_line;
    return c;
  }();
  Terminal t;
  t.vt = vterm_new(rows, cols);
  vterm_set_utf8(t.vt, 1);
  // Answers to the program's queries are the page's job; the library's are dropped.
  vterm_output_set_callback(t.vt, &discard_output, nullptr);
  t.screen = vterm_obtain_screen(t.vt);
  vterm_screen_enable_altscreen(t.screen, 1);
  vterm_screen_set_callbacks(t.screen, &callbacks, this);
  vterm_screen_reset(t.screen, 1);
  return t;
}

void TerminalScreen::free_terminal(Terminal& t) {
  if (t.vt != nullptr) vterm_free(t.vt);
  t = Terminal{};
}

int TerminalScreen::push_line(int cols, const VTermScreenCell* cells, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  self->push_row(encode_row(cells, cols));
  ++self->pushed_;
  return 1;
}

void TerminalScreen::push_row(ScreenRow row) {
  scrollback_bytes_ += row.text.size();
  scrollback_.push_back(std::move(row));
  while (!scrollback_.empty() &&
         (scrollback_.size() > kScrollbackRows || scrollback_bytes_ > kScrollbackBytes)) {
    scrollback_bytes_ -= scrollback_.front().text.size();
    scrollback_.pop_front();
  }
}

void TerminalScreen::feed(std::string_view text) {
  Sink sink(*this);
  scanner_.scan(text, sink);
}

void TerminalScreen::feed_raw(std::string_view text) {
  // Rows are written with faint as SGR 2, which the library needs as font 1.
  VtScanner scanner;
  RawSink sink(term_.vt);
  scanner.scan(text, sink);
}

VTermPos TerminalScreen::cursor() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(term_.vt), &pos);
  return pos;
}

VTermScreenCell TerminalScreen::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(term_.screen, VTermPos{row, col}, &c);
  return c;
}

ScreenRow TerminalScreen::read_row(int row) const {
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(cols_));
  for (int col = 0; col < cols_; ++col) {
    vterm_screen_get_cell(term_.screen, VTermPos{row, col}, &cells[static_cast<std::size_t>(col)]);
  }
  return encode_row(cells.data(), cols_);
}

std::vector<ScreenRow> TerminalScreen::read_screen() const {
  std::vector<ScreenRow> rows;
  rows.reserve(static_cast<std::size_t>(rows_));
  for (int r = 0; r < rows_; ++r) rows.push_back(read_row(r));
  return rows;
}

std::string TerminalScreen::pen_sgr() const {
  VTermState* state = vterm_obtain_state(term_.vt);
  VTermScreenCell pen{};
  VTermValue v{};
  if (vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v)) pen.attrs.bold = v.boolean ? 1 : 0;
  if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v)) pen.attrs.underline = v.number & 3;
  if (vterm_state_get_penattr(state, VTERM_ATTR_ITALIC, &v)) pen.attrs.italic = v.boolean ? 1 : 0;
  if (vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v)) pen.attrs.blink = v.boolean ? 1 : 0;
  if (vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v)) pen.attrs.reverse = v.boolean ? 1 : 0;
  if (vterm_state_get_penattr(state, VTERM_ATTR_STRIKE, &v)) pen.attrs.strike = v.boolean ? 1 : 0;
  if (vterm_state_get_penattr(state, VTERM_ATTR_FONT, &v)) pen.attrs.font = v.number & 15;
  pen.fg.type = VTERM_COLOR_DEFAULT_FG;
  pen.bg.type = VTERM_COLOR_DEFAULT_BG;
  if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v)) pen.fg = v.color;
  if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v)) pen.bg = v.color;
  return sgr_of(pen);
}

void TerminalScreen::refill(const std::vector<ScreenRow>& rows, VTermPos cursor, int old_cols) {
  const auto joined = [&rows](std::size_t i) {
    return rows[i].wrapped && i + 1 < rows.size() && !rows[i + 1].empty();
  };
  const std::size_t cursor_row =
      std::min(static_cast<std::size_t>(std::max(cursor.row, 0)), rows.size());
  // The row where the cursor's line begins, and the cursor's place along that line.
  std::size_t line_start = cursor_row;
  while (line_start > 0 && joined(line_start - 1)) --line_start;
  const long offset =
      static_cast<long>(cursor_row - line_start) * old_cols + std::max(cursor.col, 0);

  std::string head;
  for (std::size_t i = 0; i < line_start; ++i) {
    head += rows[i].text;
    if (!joined(i)) head += "\r\n";
  }
  feed_raw(head);
  const VTermPos start = this->cursor();  // column 0: the line before ended with CR LF
  pushed_ = 0;
  std::string rest;
  for (std::size_t i = line_start; i < rows.size(); ++i) {
    rest += rows[i].text;
    if (i + 1 < rows.size() && !joined(i)) rest += "\r\n";
  }
  feed_raw(rest);
  int new_cols = 0;
  int new_rows = 0;
  vterm_get_size(term_.vt, &new_rows, &new_cols);
  long row = start.row + offset / new_cols - static_cast<long>(pushed_);
  const int col = static_cast<int>(offset % new_cols);
  row = std::clamp(row, 0L, static_cast<long>(new_rows - 1));
  feed_raw(cup(static_cast<int>(row), col));
}

void TerminalScreen::resize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  scanner_.resized();
  const std::string pen = pen_sgr();
  const bool alternate = scanner_.alternate();
  std::vector<ScreenRow> main = alternate ? saved_main_ : read_screen();
  VTermPos main_cursor = alternate ? saved_cursor_ : cursor();
  std::vector<ScreenRow> alt;
  VTermPos alt_cursor{0, 0};
  if (alternate) {
    alt = read_screen();
    alt_cursor = cursor();
  }
  // Rows below both the cursor and the last row that shows anything are not kept.
  std::size_t keep = static_cast<std::size_t>(std::max(main_cursor.row, 0)) + 1;
  for (std::size_t i = main.size(); i > keep; --i) {
    if (!main[i - 1].empty()) {
      keep = i;
      break;
    }
  }
  if (main.size() > keep) main.resize(keep);
  // Taller with the cursor on the last row: lines come back from the scrollback.
  const int old_rows = alternate ? static_cast<int>(saved_main_.size()) : rows_;
  if (rows > old_rows && main_cursor.row >= old_rows - 1) {
    const std::size_t back =
        std::min(static_cast<std::size_t>(rows - old_rows), scrollback_.size());
    for (std::size_t i = 0; i < back; ++i) {
      scrollback_bytes_ -= scrollback_.back().text.size();
      main.insert(main.begin(), std::move(scrollback_.back()));
      scrollback_.pop_back();
    }
    main_cursor.row += static_cast<int>(back);
  }

  Terminal old = term_;
  const int old_cols = cols_;
  term_ = make_terminal(rows, cols);
  rows_ = rows;
  cols_ = cols;
  refill(main, main_cursor, old_cols);
  if (alternate) {
    std::string screen = "\x1b[?1049h\x1b[?7l";
    for (std::size_t r = 0; r < alt.size() && r < static_cast<std::size_t>(rows); ++r) {
      if (!alt[r].empty()) screen += cup(static_cast<int>(r), 0) + alt[r].text;
    }
    screen += "\x1b[?7h";
    screen += cup(std::min(alt_cursor.row, rows - 1), std::min(alt_cursor.col, cols - 1));
    feed_raw(screen);
  }
  feed_raw(scanner_.restore_sequence() + pen);
  free_terminal(old);
}

std::string TerminalScreen::snapshot() const {
  std::string out;
  const std::vector<ScreenRow> main = scanner_.alternate() ? saved_main_ : read_screen();
  std::size_t size = 0;
  for (const ScreenRow& r : scrollback_) size += r.text.size() + 2;
  for (const ScreenRow& r : main) size += r.text.size() + 2;
  out.reserve(size + static_cast<std::size_t>(rows_) * 2 + 256);
  // A wrapped row runs on into the next by itself, which also lets the page rewrap it.
  const auto append_rows = [&out](const auto& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out += rows[i].text;
      if (i + 1 == rows.size()) break;
      if (!(rows[i].wrapped && !rows[i + 1].empty())) out += "\r\n";
    }
  };
  if (!scrollback_.empty()) {
    append_rows(scrollback_);
    // Line feeds with the default pen scroll the scrollback off the screen, which the
    // screen's rows are then written onto from the top: rows that run on never make the
    // terminal scroll, which would clear a new row with the pen of the moment.
    for (int r = 0; r < rows_; ++r) out += "\r\n";
    out += "\x1b[H";
  }
  append_rows(main);
  if (scanner_.alternate()) {
    out += cup(std::min(saved_cursor_.row, rows_ - 1), std::min(saved_cursor_.col, cols_ - 1));
    out += "\x1b[?1049h";
    for (int r = 0; r < rows_; ++r) {
      const ScreenRow row = read_row(r);
      if (!row.empty()) out += cup(r, 0) + row.text;
    }
  }
  const auto region = scanner_.scroll_region();
  if (region) {
    out += "\x1b[" + std::to_string(region->first) + ';' +
           (region->second > 0 ? std::to_string(region->second) : std::string()) + 'r';
  }
  out += scanner_.restore_sequence();
  VTermPos pos = cursor();
  if (region && scanner_.mode(6)) pos.row = std::max(pos.row - (region->first - 1), 0);
  out += cup(pos.row, pos.col);
  out += pen_sgr();
  return out;
}

std::vector<std::string> TerminalScreen::screen_text() const {
  std::vector<std::string> lines;
  VTermScreenCell cell{};
  for (int r = 0; r < rows_; ++r) {
    std::string line;
    for (int c = 0; c < cols_; ++c) {
      vterm_screen_get_cell(term_.screen, VTermPos{r, c}, &cell);
      if (cell.chars[0] == kWideRightHalf) continue;
      if (cell.chars[0] == 0) {
        line += ' ';
        continue;
      }
      for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) {
        append_utf8(line, cell.chars[k]);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> TerminalScreen::scrollback_text() const {
  std::vector<std::string> lines;
  for (const ScreenRow& row : scrollback_) {
    // The text without its SGR sequences.
    std::string plain;
    for (std::size_t i = 0; i < row.text.size(); ++i) {
      if (row.text[i] == '\x1b') {
        while (i < row.text.size() && row.text[i] != 'm') ++i;
        continue;
      }
      plain += row.text[i];
    }
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    lines.push_back(std::move(plain));
  }
  return lines;
}

}  // namespace kelvra
