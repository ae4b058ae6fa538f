#pragma once
// Reads a terminal's output beside the screen library (libvterm), for what that library
// does not keep or does not tell: the DEC private modes a fresh terminal must be put in to
// behave as this one does now (cursor keys, keypad, mouse reporting and its encoding, focus
// events, bracketed paste, autowrap, cursor visibility), the scrolling region, the cursor
// style, the window title, and faint text. The library has no attribute for faint (SGR 2),
// so faint reaches it as the alternate font 1 (SGR 11), cleared by SGR 22 and 10 as faint
// is, and comes back as faint when the screen is written out (screen_row.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

class VtScanner {
 public:
  // The private modes kept (DECSET numbers), each off unless listed as on by default.
  static constexpr std::array<int, 17> kModes = {
      1, 5, 6, 7, 9, 12, 25, 66, 1000, 1002, 1003, 1004, 1005, 1006, 1015, 1016, 2004};
  // Longest control sequence kept whole; a longer one is passed on and otherwise ignored.
  static constexpr std::size_t kMaxSequence = 256;
  // Longest window title kept.
  static constexpr std::size_t kMaxTitle = 1024;

  VtScanner();

  // `text` as the screen library should read it (faint rewritten as described above), and
  // the modes followed. A control sequence split across two calls is carried over: what
  // has been read of it comes with the call that ends it.
  std::string scan(std::string_view text);

  bool mode(int number) const;
  bool keypad_application() const { return keypad_; }
  // The scrolling region (1-based top and bottom rows) when a program set one.
  std::optional<std::pair<int, int>> scroll_region() const { return region_; }
  // DECSCUSR's parameter (0: the terminal's default style).
  int cursor_style() const { return cursor_style_; }
  const std::string& title() const { return title_; }
  // A resize resets the scrolling region, as terminals do.
  void resized() { region_.reset(); }

  // The sequences that put a fresh terminal into the modes, cursor style and title kept
  // here (not the scrolling region, which the screen's writer places).
  std::string restore_sequence() const;

 private:
  enum class State { Ground, Escape, EscapeIntermediate, Csi, CsiIgnore, String, StringEscape };
  void reset_all();
  void soft_reset();
  void set_mode(int number, bool on);
  void end_csi(char final, std::string& out);
  void end_string();
  std::string rewrite_sgr(std::string_view params) const;

  State state_ = State::Ground;
  std::string seq_;       // the control sequence being read (from ESC on)
  bool osc_ = false;      // the string being read is an OSC (else DCS, APC, PM or SOS)
  std::string osc_text_;  // its text so far (bounded)
  std::array<bool, kModes.size()> modes_{};
  bool keypad_ = false;
  std::optional<std::pair<int, int>> region_;
  int cursor_style_ = 0;
  std::string title_;
};

}  // namespace kelvra
