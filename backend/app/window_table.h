#pragma once
// The application's windows as rows of one table, looked up by label. The shell creates
// one window per row at start-up; commands and events address a window by its label.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

// The main window: the one a WebDriver session opens, the parent of dialogs, the window a
// notification click raises; closing it ends the application.
inline constexpr std::string_view kMainWindow = "main";

struct WindowPoint {
  int x = 0;
  int y = 0;
  bool operator==(const WindowPoint&) const = default;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct WindowSpec {
  std::string_view label;
  std::string_view route;  // page route it loads, e.g. "/" or "/pet"
  std::string_view title;
  WindowSize size;  // inner size, logical pixels
  bool resizable = true;
  bool transparent = false;  // window and page background see-through
  bool decorated = true;     // title bar and borders
  bool always_on_top = false;
  bool focusable = true;  // can take focus (and takes it when shown)
  bool all_workspaces = false;
  bool taskbar = true;                       // has a taskbar and pager entry
  std::optional<WindowPoint> position = {};  // logical pixels; none: the system chooses
  bool visible = true;                       // shown when created
  bool load_after_main = false;              // loads its page once the main page has loaded
};

// Every window, main first.
const std::vector<WindowSpec>& window_table();

// The row labelled `label`, or null.
const WindowSpec* find_window_spec(std::string_view label);

// The error text of a command or event addressed to a window that does not exist,
// e.g. "pet window not found".
std::string window_not_found(std::string_view label);

}  // namespace kelvra
