/*
 * Tracks a window's geometry through its GTK signals and writes it to disk with a delay. The
 * constructor loads the saved place and connects the handlers, which update current_ and call
 * changed(); that marks it dirty and restarts a timer ending in save_now(). Closing the window and
 * destroying this object call save_now() directly. All of this shares dirty_ and timer_ without a
 * lock, so it relies on running in the main loop's thread.
 */
#include "app/shell/window_placement.h"

#include <cstdio>
#include <vector>

#include "common/errors.h"
#include "common/gobject_ptr.h"

namespace kelvra {
namespace {

constexpr guint kSaveDelayMs = 500;

std::vector<ScreenRect> monitors_of(GtkWindow* window) {
  std::vector<ScreenRect> out;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

}  // namespace

WindowPlacement::WindowPlacement(GtkWindow* window, std::filesystem::path dir,
                                 WindowSize& requested)
    : window_(window), dir_(std::move(dir)) {
  // The saved state is checked against the monitors present now, as they may differ from those of
  // the last run.
  restored_ = usable_window(load_window_state(dir_), monitors_of(window));
  if (restored_) {
    requested = restored_->size;
    current_ = *restored_;
  } else {
    // With nothing to restore, the position is a placeholder until the first configure event reads
    // the real one.
    current_ = {{0, 0}, requested, false};
  }
  // Size and position are those of the window when not maximised, so that unmaximising
  // after a restart gives the user's own size back.
  configure_handler_ = connect_signal<gboolean(GtkWidget*, GdkEventConfigure*)>(
      window_, "configure-event", [this](GtkWidget*, GdkEventConfigure*) {
        // While maximised the window has the screen's size, which must not replace the user's own.
        if (current_.maximized) return FALSE;
        SavedWindow now = current_;
        gtk_window_get_position(window_, &now.position.x, &now.position.y);
        gtk_window_get_size(window_, &now.size.width, &now.size.height);
        // Configure events that change neither position nor size leave the timer alone.
        if (now != current_) {
          current_ = now;
          changed();
        }
        return FALSE;
      });
  state_handler_ = connect_signal<gboolean(GtkWidget*, GdkEventWindowState*)>(
      window_, "window-state-event", [this](GtkWidget*, GdkEventWindowState* event) {
        const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        if (maximized != current_.maximized) {
          current_.maximized = maximized;
          changed();
        }
        return FALSE;
      });
  delete_handler_ = connect_signal<gboolean(GtkWidget*, GdkEvent*)>(window_, "delete-event",
                                                                    [this](GtkWidget*, GdkEvent*) {
                                                                      save_now();
                                                                      // FALSE lets the close go ahead after the save.
                                                                      return FALSE;
                                                                    });
}

// The window must still be alive here. The handlers and the timer hold `this`, so all of them have
// to go before the object does.
WindowPlacement::~WindowPlacement() {
  save_now();
  if (timer_ != 0) g_source_remove(timer_);
  g_signal_handler_disconnect(window_, configure_handler_);
  g_signal_handler_disconnect(window_, state_handler_);
  g_signal_handler_disconnect(window_, delete_handler_);
}

// Uses restored_ rather than current_, which events may have altered since. Moving before
// maximising gives the window its own position to return to.
void WindowPlacement::apply() {
  if (!restored_) return;
  gtk_window_move(window_, restored_->position.x, restored_->position.y);
  if (restored_->maximized) gtk_window_maximize(window_);
}

void WindowPlacement::changed() {
  dirty_ = true;
  // Each change restarts the delay: changes at 0, 200 and 400 ms lead to one save at 900 ms.
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(
      kSaveDelayMs,
      [](gpointer self) -> gboolean {
        auto* placement = static_cast<WindowPlacement*>(self);
        // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise a
        // later g_source_remove() would be given a stale id.
        placement->timer_ = 0;
        placement->save_now();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowPlacement::save_now() {
  if (!dirty_) return;
  // Cleared before the write, so a failed save is not repeated until the window changes again.
  dirty_ = false;
  try {
    save_window_state(dir_, current_);
  } catch (const CommandError& e) {
    // The window still works; it opens at the default place next time.
    std::fprintf(stderr, "kelvra-workspace: could not save the window's place: %s\n", e.what());
  }
}

}  // namespace kelvra
