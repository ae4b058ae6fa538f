#pragma once
// Keeps a window's place on screen across restarts: on creation the saved size, position
// and maximised state are applied when a monitor still shows the window (else the row's
// default stands), and every move, resize or (un)maximise is saved half a second after
// the last one, and at once when the window closes.
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "app/window_state.h"

namespace kelvra {

class WindowPlacement {
 public:
  // Follows `window` from now on, saving into `dir`. `requested` (logical inner size)
  // is set to the saved size when that is used, so the caller applies it as its own.
  WindowPlacement(GtkWindow* window, std::filesystem::path dir, WindowSize& requested);
  // Saves a pending change and stops following the window.
  ~WindowPlacement();
  WindowPlacement(const WindowPlacement&) = delete;
  WindowPlacement& operator=(const WindowPlacement&) = delete;

  // Moves and maximises the window as saved; call once the size has been applied.
  void apply();
  // Writes the window's place now if it changed since the last save.
  void save_now();

 private:
  void changed();

  GtkWindow* window_;
  std::filesystem::path dir_;
  std::optional<SavedWindow> restored_;
  SavedWindow current_;
  bool dirty_ = false;
  guint timer_ = 0;
  gulong configure_handler_ = 0;
  gulong state_handler_ = 0;
  gulong delete_handler_ = 0;
};

}  // namespace kelvra
