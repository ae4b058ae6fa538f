/*
 * Copies terminal output on almost unchanged while a byte-driven state machine notes the modes,
 * scrolling region, cursor style and title it passes. scan() sends plain text straight out but
 * holds a control sequence in seq_ until its final byte, when end_csi() updates the kept state and
 * emits it, with faint rewritten. Strings go out as they arrive, and an OSC's text is also
 * gathered for end_string(). The state, seq_ and osc_text_ outlive a call, so chunks must come in
 * output order. restore_sequence() turns what was kept back into sequences.
 */
#include "pty/vt_scanner.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kelvra {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';
constexpr char kBel = '\x07';

// Both the resets and restore_sequence() rest on this, so a wrong default would leave a restored
// terminal in the wrong mode.
bool on_by_default(int mode) {
  return mode == 7 || mode == 25;
}

// Gives kModes.size() for a number that is not kept; callers must check before indexing.
std::size_t mode_index(int mode) {
  const auto it = std::find(VtScanner::kModes.begin(), VtScanner::kModes.end(), mode);
  return static_cast<std::size_t>(it - VtScanner::kModes.begin());
}

// Numbers of a parameter string ("1;25", "?1049"); an empty parameter is `empty`.
std::vector<int> numbers(std::string_view params, int empty) {
  std::vector<int> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = params.find(';', start);
    const std::string_view part =
        params.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    int value = empty;
    if (!part.empty()) {
      const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
      // Trailing characters or a number too large for int give -1, which matches no kept mode:
      // "4:3" becomes -1, not 4.
      if (ec != std::errc() || ptr != part.data() + part.size()) value = -1;
    }
    out.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// Yields at least one piece, even for empty text, so a bare SGR reset passes through rewrite_sgr()
// still bare.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

VtScanner::VtScanner() {
  reset_all();
}

void VtScanner::reset_all() {
  for (std::size_t i = 0; i < kModes.size(); ++i) modes_[i] = on_by_default(kModes[i]);
  keypad_ = false;
  region_.reset();
  cursor_style_ = 0;
}

// Unlike reset_all(), leaves mouse, focus and bracketed paste modes as they are. Neither reset
// touches the title.
void VtScanner::soft_reset() {
  for (int m : {1, 6, 66}) set_mode(m, false);
  for (int m : {7, 25}) set_mode(m, true);
  keypad_ = false;
  region_.reset();
  cursor_style_ = 0;
}

void VtScanner::set_mode(int number, bool on) {
  const std::size_t i = mode_index(number);
  if (i < modes_.size()) modes_[i] = on;
}

bool VtScanner::mode(int number) const {
  const std::size_t i = mode_index(number);
  return i < modes_.size() ? modes_[i] : false;
}

std::string VtScanner::rewrite_sgr(std::string_view params) const {
  const std::vector<std::string_view> parts = split(params, ';');
  std::string out;
  out.reserve(params.size() + 8);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ';';
    const std::string_view p = parts[i];
    // In "38;5;2;2" the first 2 is a palette index and the second is faint, so the result is
    // "38;5;2;11". After the selector 5 one value follows, after 2 three; the count includes the
    // selector itself. The loop's bound copes with a list cut short.
    if ((p == "38" || p == "48" || p == "58") && i + 1 < parts.size()) {
      // A colour given with semicolons: its own parameters are not attributes.
      const std::size_t more = parts[i + 1] == "5" ? 2 : parts[i + 1] == "2" ? 4 : 0;
      out += p;
      for (std::size_t k = 1; k <= more && i + 1 < parts.size(); ++k) {
        out += ';';
        out += parts[++i];
      }
      continue;
    }
    if (p == "2") {
      out += "11";
    } else if (p == "22") {
      // Normal intensity must also bring back the primary font, or text would stay faint after SGR
      // 22.
      out += "22;10";
    } else {
      out += p;
    }
  }
  return out;
}

void VtScanner::end_csi(char final, std::string& out) {
  // seq_ is ESC '[' then parameter and intermediate bytes.
  const std::string_view body = std::string_view(seq_).substr(2);
  const bool private_marker =
      !body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=');
  const std::size_t inter = body.find_first_of(" !\"#$%&'()*+,-./");
  const std::string_view intermediates =
      inter == std::string_view::npos ? std::string_view() : body.substr(inter);
  // With a private marker, inter is at least 1, so the subtraction cannot wrap. A body of "?25$"
  // gives the parameters "25".
  const std::string_view params = body.substr(
      private_marker ? 1 : 0,
      inter == std::string_view::npos ? std::string_view::npos : inter - (private_marker ? 1 : 0));

  if (final == 'm' && !private_marker && intermediates.empty()) {
    out += "\x1b[";
    out += rewrite_sgr(params);
    out += 'm';
    // The rewritten form has already been sent; going on would send the original as well.
    return;
  }
  if ((final == 'h' || final == 'l') && private_marker && body[0] == '?' && intermediates.empty()) {
    for (int m : numbers(params, -1)) set_mode(m, final == 'h');
  } else if (final == 'r' && !private_marker && intermediates.empty()) {
    const std::vector<int> n = numbers(params, 0);
    const int top = n.empty() ? 0 : n[0];
    const int bottom = n.size() > 1 ? n[1] : 0;
    // "5;20" is kept as rows 5 to 20 and ";10" as 1 to 10, while no parameters clear the region. A
    // bottom of 0 means none was given, and a malformed bottom leaves the region as it was.
    if (top <= 1 && bottom == 0) {
      region_.reset();
    } else if (top >= 0 && bottom >= 0) {
      region_ = std::make_pair(std::max(top, 1), bottom);
    }
  } else if (final == 'q' && !private_marker && intermediates == " ") {
    const std::vector<int> n = numbers(params, 0);
    cursor_style_ = n.empty() || n[0] < 0 || n[0] > 6 ? 0 : n[0];
  } else if (final == 'p' && !private_marker && intermediates == "!") {
    soft_reset();
  }
  // Sequences acted on above are still forwarded, since the screen library must follow them too.
  out += seq_;
  out += final;
}

void VtScanner::end_string() {
  if (!osc_) return;
  const std::size_t semi = osc_text_.find(';');
  if (semi == std::string::npos) return;
  const std::string_view kind = std::string_view(osc_text_).substr(0, semi);
  // Other OSC kinds leave the title alone, whereas an empty text after "0;" or "2;" clears it.
  if (kind != "0" && kind != "2") return;
  std::string title = osc_text_.substr(semi + 1, kMaxTitle);
  // The cast matters where char is signed: UTF-8 bytes above 0x7f would compare as negative and be
  // dropped.
  std::erase_if(title, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  title_ = std::move(title);
}

std::string VtScanner::scan(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    bool again = false;  // read this byte again in the new state
    switch (state_) {
      case State::Ground: {
        if (c == kEsc) {
          seq_.assign(1, c);
          state_ = State::Escape;
          break;
        }
        // Text up to the next escape goes on as it is.
        const std::size_t next = text.find(kEsc, i);
        const std::size_t end = next == std::string_view::npos ? text.size() : next;
        out.append(text.substr(i, end - i));
        i = end;
        // i already stands on the escape or at the end, so the increment below must be skipped.
        continue;
      }
      case State::Escape:
        if (c == '[') {
          seq_ += c;
          state_ = State::Csi;
        } else if (c == kEsc) {
          // The earlier escape goes out; the new one stays held as the same single byte in seq_.
          out += seq_;  // a lone escape, then another one
        } else if (c == kCan || c == kSub) {
          out += seq_;
          out += c;
          seq_.clear();
          state_ = State::Ground;
        } else if (u < 0x20) {
          // Goes out ahead of the held bytes: a line feed inside ESC [ 1 m is emitted first, then
          // the whole sequence.
          out += c;  // executed inside the sequence, which goes on
        } else {
          out += seq_;
          out += c;
          seq_.clear();
          state_ = State::Ground;
          if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
            // The other string kinds are passed through without their text being gathered.
            osc_ = c == ']';
            osc_text_.clear();
            state_ = State::String;
          } else if (u <= 0x2f) {
            state_ = State::EscapeIntermediate;
          } else if (c == 'c') {
            reset_all();
          } else if (c == '=') {
            keypad_ = true;
          } else if (c == '>') {
            keypad_ = false;
          }
        }
        break;
      case State::EscapeIntermediate:
        if (c == kEsc) {
          seq_.assign(1, c);
          state_ = State::Escape;
          break;
        }
        out += c;
        if ((u >= 0x30 && u <= 0x7e) || c == kCan || c == kSub) state_ = State::Ground;
        break;
      case State::Csi:
        if (u >= 0x40 && u <= 0x7e) {
          end_csi(c, out);
          seq_.clear();
          state_ = State::Ground;
        } else if (c == kEsc) {
          // The unfinished sequence is forwarded without reaching end_csi(), so it changes no kept
          // state.
          out += seq_;
          seq_.assign(1, c);
          state_ = State::Escape;
        } else if (c == kCan || c == kSub) {
          out += seq_;
          out += c;
          seq_.clear();
          state_ = State::Ground;
        } else if (u < 0x20) {
          out += c;  // executed inside the sequence
        } else if (seq_.size() >= kMaxSequence) {
          out += seq_;
          out += c;
          seq_.clear();
          state_ = State::CsiIgnore;
        } else {
          seq_ += c;
        }
        break;
      case State::CsiIgnore:
        out += c;
        if ((u >= 0x40 && u <= 0x7e) || c == kCan || c == kSub) state_ = State::Ground;
        break;
      case State::String:
        if (c == kBel) {
          out += c;
          end_string();
          state_ = State::Ground;
        } else if (c == kEsc) {
          // The escape is held back, not emitted, until the next byte shows whether it ends the
          // string.
          state_ = State::StringEscape;
        } else if (c == kCan || c == kSub) {
          out += c;
          // A cancelled string skips end_string(), so the earlier title stays.
          state_ = State::Ground;
        } else {
          out += c;
          // The 8 extra bytes leave room for the kind and semicolon before a title of full length.
          if (osc_ && osc_text_.size() < kMaxTitle + 8) osc_text_ += c;
        }
        break;
      case State::StringEscape:
        if (c == '\\') {
          out += kEsc;
          out += c;
          end_string();
          state_ = State::Ground;
        } else {
          // An escape that does not end the string cancels it and starts a sequence.
          seq_.assign(1, kEsc);
          state_ = State::Escape;
          // Escape has to judge this byte itself: a '[' here opens a control sequence.
          again = true;
        }
        break;
    }
    if (!again) ++i;
  }
  return out;
}

std::string VtScanner::restore_sequence() const {
  std::string out;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    const int m = kModes[i];
    // Only differences from a fresh terminal are written: a hidden cursor gives ESC [ ? 25 l,
    // while autowrap left on gives nothing.
    if (modes_[i] == on_by_default(m)) continue;
    out += "\x1b[?" + std::to_string(m) + (modes_[i] ? "h" : "l");
  }
  if (keypad_) out += "\x1b=";
  if (cursor_style_ != 0) out += "\x1b[" + std::to_string(cursor_style_) + " q";
  if (!title_.empty()) out += "\x1b]2;" + title_ + "\x07";
  return out;
}

}  // namespace kelvra
