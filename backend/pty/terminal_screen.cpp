#include "pty/terminal_screen.h"

#include <algorithm>
#include <cstdint>

namespace kelvra {
namespace {

constexpr std::uint32_t kWideRightHalf = 0xFFFFFFFFu;

std::string cup(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

// The library decodes each piece of text it is handed into an array on the stack as long
// as the piece, so text goes to it in bounded pieces (it carries a character split between
// two of them over by itself).
constexpr std::size_t kInputPiece = 8192;

void input(VTerm* vt, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kInputPiece) {
    const std::string_view piece = bytes.substr(at, kInputPiece);
    vterm_input_write(vt, piece.data(), piece.size());
  }
}

void discard_output(const char*, std::size_t, void*) {}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int cols)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)) {
  open_terminal();
}

TerminalScreen::~TerminalScreen() {
  close_terminal();
}

void TerminalScreen::open_terminal() {
  static const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = &TerminalScreen::on_putglyph;
    c.movecursor = &TerminalScreen::on_movecursor;
    c.scrollrect = &TerminalScreen::on_scrollrect;
    c.moverect = &TerminalScreen::on_moverect;
    c.erase = &TerminalScreen::on_erase;
    c.initpen = &TerminalScreen::on_initpen;
    c.setpenattr = &TerminalScreen::on_setpenattr;
    c.settermprop = &TerminalScreen::on_settermprop;
    return c;
  }();
  on_initpen(this);
  alternate_ = false;
  cursor_ = main_cursor_ = VTermPos{0, 0};
  main_.assign(static_cast<std::size_t>(rows_), Row(static_cast<std::size_t>(cols_), blank()));
  alt_ = main_;
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // Answers to the program's queries are the page's job; the library's are dropped.
  vterm_output_set_callback(vt_, &discard_output, nullptr);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_callbacks(state_, &callbacks, this);
  vterm_state_reset(state_, 1);
}

void TerminalScreen::close_terminal() {
  if (vt_ != nullptr) vterm_free(vt_);
  vt_ = nullptr;
  state_ = nullptr;
}

VTermScreenCell TerminalScreen::blank() const {
  // An erased cell keeps only the background of the pen, as terminals draw it.
  VTermScreenCell c{};
  c.width = 1;
  c.fg.type = VTERM_COLOR_DEFAULT_FG;
  c.bg = pen_.bg;
  return c;
}

void TerminalScreen::blank_cells(Row& row, int from, int to) {
  const VTermScreenCell b = blank();
  for (int c = std::max(from, 0); c < std::min(to, cols_); ++c)
    row[static_cast<std::size_t>(c)] = b;
}

int TerminalScreen::on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  auto& g = self->grid();
  const int cols = self->cols_;
  if (pos.row < 0 || pos.row >= self->rows_ || pos.col < 0 || pos.col >= cols) return 1;
  Row& row = g[static_cast<std::size_t>(pos.row)];
  const int width = std::max(info->width, 1);
  const auto at = [&row](int c) -> VTermScreenCell& { return row[static_cast<std::size_t>(c)]; };
  // A wide character written over in part loses both halves, as terminals draw it.
  if (at(pos.col).chars[0] == kWideRightHalf && pos.col > 0)
    self->blank_cells(row, pos.col - 1, pos.col);
  const int last = std::min(pos.col + width, cols) - 1;
  if (at(last).width == 2 && last + 1 < cols) self->blank_cells(row, last + 1, last + 2);

  VTermScreenCell& c = at(pos.col);
  c.attrs = self->pen_.attrs;
  c.fg = self->pen_.fg;
  c.bg = self->pen_.bg;
  c.chars[0] = info->chars[0];
  if (info->chars[0] != 0 && info->chars[1] != 0) {
    int k = 1;
    for (; k < VTERM_MAX_CHARS_PER_CELL && info->chars[k] != 0; ++k) c.chars[k] = info->chars[k];
    for (; k < VTERM_MAX_CHARS_PER_CELL; ++k) c.chars[k] = 0;
  } else {
    c.chars[1] = 0;
  }
  c.width = static_cast<char>(width);
  if (width == 2 && pos.col + 1 < cols) {
    VTermScreenCell& right = at(pos.col + 1);
    right = self->pen_;
    right.chars[0] = kWideRightHalf;
    right.width = 1;
  }
  return 1;
}

int TerminalScreen::on_movecursor(VTermPos pos, VTermPos, int, void* user) {
  static_cast<TerminalScreen*>(user)->cursor_ = pos;
  return 1;
}

int TerminalScreen::on_scrollrect(VTermRect rect, int downward, int rightward, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  // Sideways and partial-width scrolls are left to moverect and erase.
  if (rightward != 0 || rect.start_col != 0 || rect.end_col != self->cols_) return 0;
  auto& g = self->grid();
  const int n = rect.end_row - rect.start_row;
  int k = std::min(std::abs(downward), n);
  if (n <= 0 || k == 0) return 1;
  const auto first = g.begin() + rect.start_row;
  const auto last = g.begin() + rect.end_row;
  if (downward > 0) {
    // Lines scrolled off the top of the whole main screen go into the scrollback.
    if (!self->alternate_ && rect.start_row == 0 && rect.end_row == self->rows_) {
      for (int i = 0; i < k; ++i) {
        self->push_row(encode_row(g[static_cast<std::size_t>(i)].data(), self->cols_));
        ++self->pushed_;
      }
    }
    std::rotate(first, first + k, last);
    for (int r = rect.end_row - k; r < rect.end_row; ++r) {
      self->blank_cells(g[static_cast<std::size_t>(r)], 0, self->cols_);
    }
  } else {
    std::rotate(first, last - k, last);
    for (int r = rect.start_row; r < rect.start_row + k; ++r) {
      self->blank_cells(g[static_cast<std::size_t>(r)], 0, self->cols_);
    }
  }
  return 1;
}

int TerminalScreen::on_moverect(VTermRect dest, VTermRect src, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  auto& g = self->grid();
  const int rows = dest.end_row - dest.start_row;
  const int cols = dest.end_col - dest.start_col;
  if (rows <= 0 || cols <= 0) return 1;
  // Copied through a buffer of the source, so that overlapping rectangles move right.
  std::vector<Row> from;
  from.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const Row& row = g[static_cast<std::size_t>(src.start_row + r)];
    from.emplace_back(row.begin() + src.start_col, row.begin() + src.start_col + cols);
  }
  for (int r = 0; r < rows; ++r) {
    std::copy(from[static_cast<std::size_t>(r)].begin(), from[static_cast<std::size_t>(r)].end(),
              g[static_cast<std::size_t>(dest.start_row + r)].begin() + dest.start_col);
  }
  return 1;
}

int TerminalScreen::on_erase(VTermRect rect, int, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  auto& g = self->grid();
  for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, self->rows_); ++r) {
    Row& row = g[static_cast<std::size_t>(r)];
    // Half of a wide character erased takes the other half with it.
    if (rect.start_col > 0 && row[static_cast<std::size_t>(rect.start_col - 1)].width == 2) {
      self->blank_cells(row, rect.start_col - 1, rect.start_col);
    }
    if (rect.end_col < self->cols_ &&
        row[static_cast<std::size_t>(rect.end_col)].chars[0] == kWideRightHalf) {
      self->blank_cells(row, rect.end_col, rect.end_col + 1);
    }
    self->blank_cells(row, rect.start_col, rect.end_col);
  }
  return 1;
}

int TerminalScreen::on_initpen(void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  self->pen_ = VTermScreenCell{};
  self->pen_.width = 1;
  self->pen_.fg.type = VTERM_COLOR_DEFAULT_FG;
  self->pen_.bg.type = VTERM_COLOR_DEFAULT_BG;
  return 1;
}

int TerminalScreen::on_setpenattr(VTermAttr attr, VTermValue* val, void* user) {
  VTermScreenCell& pen = static_cast<TerminalScreen*>(user)->pen_;
  switch (attr) {
    case VTERM_ATTR_BOLD:
      pen.attrs.bold = val->boolean ? 1 : 0;
      break;
    case VTERM_ATTR_UNDERLINE:
      pen.attrs.underline = static_cast<unsigned>(val->number) & 3;
      break;
    case VTERM_ATTR_ITALIC:
      pen.attrs.italic = val->boolean ? 1 : 0;
      break;
    case VTERM_ATTR_BLINK:
      pen.attrs.blink = val->boolean ? 1 : 0;
      break;
    case VTERM_ATTR_REVERSE:
      pen.attrs.reverse = val->boolean ? 1 : 0;
      break;
    case VTERM_ATTR_STRIKE:
      pen.attrs.strike = val->boolean ? 1 : 0;
      break;
    case VTERM_ATTR_FONT:
      pen.attrs.font = static_cast<unsigned>(val->number) & 15;
      break;
    case VTERM_ATTR_FOREGROUND:
      pen.fg = val->color;
      break;
    case VTERM_ATTR_BACKGROUND:
      pen.bg = val->color;
      break;
    default:
      break;
  }
  return 1;
}

int TerminalScreen::on_settermprop(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  if (prop == VTERM_PROP_ALTSCREEN && (val->boolean != 0) != self->alternate_) {
    // The library clears the alternate screen itself once it has switched.
    if (val->boolean) self->main_cursor_ = self->cursor_;
    self->alternate_ = val->boolean != 0;
  }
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
  input(vt_, scanner_.scan(text));
}

void TerminalScreen::feed_raw(std::string_view text) {
  // Rows are written with faint as SGR 2, which the library needs as font 1.
  VtScanner scanner;
  input(vt_, scanner.scan(text));
}

VTermScreenCell TerminalScreen::cell(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return VTermScreenCell{};
  return grid()[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

std::vector<ScreenRow> TerminalScreen::encode(const std::vector<Row>& rows) const {
  std::vector<ScreenRow> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(encode_row(row.data(), static_cast<int>(row.size())));
  return out;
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
  VTermPos start{0, 0};  // column 0: the line before ended with CR LF
  vterm_state_get_cursorpos(state_, &start);
  pushed_ = 0;
  std::string rest;
  for (std::size_t i = line_start; i < rows.size(); ++i) {
    rest += rows[i].text;
    if (i + 1 < rows.size() && !joined(i)) rest += "\r\n";
  }
  feed_raw(rest);
  long row = start.row + offset / cols_ - static_cast<long>(pushed_);
  const int col = static_cast<int>(offset % cols_);
  row = std::clamp(row, 0L, static_cast<long>(rows_ - 1));
  feed_raw(cup(static_cast<int>(row), col));
}

void TerminalScreen::resize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  if (rows == rows_ && cols == cols_) return;
  scanner_.resized();
  const std::string pen = sgr_of(pen_);
  const bool alternate = alternate_;
  std::vector<ScreenRow> main = encode(main_);
  VTermPos main_cursor = alternate ? main_cursor_ : cursor_;
  std::vector<ScreenRow> alt;
  const VTermPos alt_cursor = cursor_;
  if (alternate) alt = encode(alt_);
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
  if (rows > rows_ && main_cursor.row >= rows_ - 1) {
    const std::size_t back = std::min(static_cast<std::size_t>(rows - rows_), scrollback_.size());
    for (std::size_t i = 0; i < back; ++i) {
      scrollback_bytes_ -= scrollback_.back().text.size();
      main.insert(main.begin(), std::move(scrollback_.back()));
      scrollback_.pop_back();
    }
    main_cursor.row += static_cast<int>(back);
  }

  const int old_cols = cols_;
  close_terminal();
  rows_ = rows;
  cols_ = cols;
  open_terminal();
  refill(main, main_cursor, old_cols);
  if (alternate) {
    // The full-screen program draws itself again at the new size; until then its screen is
    // kept as it was, cut at the new edges.
    std::string screen = "\x1b[?1049h\x1b[?7l";
    for (std::size_t r = 0; r < alt.size() && r < static_cast<std::size_t>(rows); ++r) {
      if (!alt[r].empty()) screen += cup(static_cast<int>(r), 0) + alt[r].text;
    }
    screen += "\x1b[?7h";
    screen += cup(std::min(alt_cursor.row, rows - 1), std::min(alt_cursor.col, cols - 1));
    feed_raw(screen);
  }
  feed_raw(scanner_.restore_sequence() + pen);
}

std::string TerminalScreen::snapshot() const {
  std::string out;
  const std::vector<ScreenRow> main = encode(main_);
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
  if (alternate_) {
    out += cup(main_cursor_.row, main_cursor_.col);
    out += "\x1b[?1049h";
    const std::vector<ScreenRow> alt = encode(alt_);
    for (int r = 0; r < rows_; ++r) {
      const ScreenRow& row = alt[static_cast<std::size_t>(r)];
      if (!row.empty()) out += cup(r, 0) + row.text;
    }
  }
  const auto region = scanner_.scroll_region();
  if (region) {
    out += "\x1b[" + std::to_string(region->first) + ';' +
           (region->second > 0 ? std::to_string(region->second) : std::string()) + 'r';
  }
  out += scanner_.restore_sequence();
  VTermPos pos = cursor_;
  if (region && scanner_.mode(6)) pos.row = std::max(pos.row - (region->first - 1), 0);
  out += cup(pos.row, pos.col);
  out += sgr_of(pen_);
  return out;
}

std::vector<std::string> TerminalScreen::screen_text() const {
  std::vector<std::string> lines;
  for (const Row& row : grid()) {
    std::string line;
    for (const VTermScreenCell& cell : row) {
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
