#pragma once
// What commands may ask of the windows. Implemented by the GTK application; absent
// (null) on the command line. Every method runs on the UI thread unless it says otherwise;
// the implementation checks this and throws std::logic_error when called from another.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_table.h"
#include "common/json.h"

namespace kelvra {

// Whether a position or size is in the screen's physical pixels or in logical pixels
// (physical divided by the window's scale factor).
enum class PixelUnit { Physical, Logical };

// One open window of the window table. Operations take effect at once, also on a hidden
// window (which keeps them for when it is shown).
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  virtual void show() = 0;  // without taking focus when the window is not focusable
  virtual void hide() = 0;
  virtual void set_position(WindowPoint position, PixelUnit unit) = 0;
  // Top-left corner of the window frame, physical pixels.
  virtual WindowPoint outer_position() const = 0;
  // Size of the page area, physical pixels.
  virtual WindowSize inner_size() const = 0;
  // Physical pixels per logical pixel.
  virtual int scale_factor() const = 0;
  // Sets the inner size. A window that is not resizable keeps exactly this size.
  virtual void set_size(WindowSize size, PixelUnit unit) = 0;
  // Bounds for the inner size (none: unbounded); the current size is brought inside them.
  virtual void set_size_limits(std::optional<WindowSize> min, std::optional<WindowSize> max,
                               PixelUnit unit) = 0;
  virtual void set_focusable(bool focusable) = 0;
  virtual void set_all_workspaces(bool all) = 0;
  virtual void set_always_on_top(bool on_top) = 0;
};

// The answer of a command that answers after it returned: called once, on the UI thread.
using FolderChoice = std::function<void(Json path_or_null)>;

// A button of a desktop notification: its id (sent back) and its label.
struct NotificationAction {
  std::string id;
  std::string label;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The window labelled `label`, or null when it does not exist.
  virtual Window* find_window(std::string_view label) = 0;
  // Opens the native folder chooser (directory only, single selection) with `title` over
  // the main window and returns at once; `done` gets the chosen path, or null when the
  // user cancelled.
  virtual void pick_folder(const std::string& title, FolderChoice done) = 0;
  // Shows a desktop notification; clicking it raises the main window and sends the event
  // "notification-activated" with {tag}; clicking one of `actions` sends {tag, action} with
  // the action's id (without raising the window). False when no notification service
  // answered.
  virtual bool notify(const std::string& title, const std::string& body, const std::string& tag,
                      const std::vector<NotificationAction>& actions = {}) = 0;
  // Sends an event to the page of every window, or only to the window labelled `target`
  // (nothing happens when no window has that label). Callable from any thread.
  virtual void emit(const std::string& event, const Json& payload,
                    std::optional<std::string> target = std::nullopt) = 0;
};

}  // namespace kelvra
