#pragma once
// The main window's place on screen across restarts: its size, position and maximised
// state, kept in the app's own state file beside (never inside) the saved documents. The
// pure rules (reading, writing, where a saved place may be used) are separate from the
// file and from GTK, so that they are tested without a display.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_table.h"

namespace kelvra {

// The state file's name in the data folder.
inline constexpr std::string_view kWindowStateFile = "window-state.json";

// Where the window was: the frame's top-left corner and the inner size, logical pixels,
// of the window when it was last not maximised, and whether it was maximised.
struct SavedWindow {
  WindowPoint position;
  WindowSize size;
  bool maximized = false;
  bool operator==(const SavedWindow&) const = default;
};

// A monitor's area, logical pixels.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The state file's text: {"main":{"x":…,"y":…,"width":…,"height":…,"maximized":…}}.
std::string window_state_json(const SavedWindow& window);

// The saved window of a state file's text; nothing when the text is not JSON, lacks the
// entry, or holds a field of the wrong type or a size below 1×1.
std::optional<SavedWindow> parse_window_state(std::string_view text);

// The saved window if it may be used on these monitors: at least a 64×64 piece of its
// frame's top strip (where the title bar is grabbed) lies on one of them, so the user can
// always reach and move it. A window the screens no longer show gets nothing (the default
// size and a place the window system chooses).
std::optional<SavedWindow> usable_window(const std::optional<SavedWindow>& saved,
                                         const std::vector<ScreenRect>& monitors);

// The saved window in `dir`'s state file; nothing when the file is missing, unreadable or
// far larger than a saved window state (64 KiB).
std::optional<SavedWindow> load_window_state(const std::filesystem::path& dir);

// Replaces `dir`'s state file atomically (the folder is created when missing). Throws
// CommandError on failure.
void save_window_state(const std::filesystem::path& dir, const SavedWindow& window);

}  // namespace kelvra
