// Desktop notifications (through the desktop's notification service). Clicking one
// raises the main window and tells the page which item it was for.
#include <libnotify/notify.h>

#include <string>

#include "app/shell/gtk_shell.h"
#include "app/shell/ui_thread.h"

namespace kelvra {
namespace {

// What a click on one notification needs; freed by libnotify with the notification's action.
struct Activation {
  std::weak_ptr<GtkShell*> shell;
  std::string tag;
  std::string action;  // empty: the notification itself was clicked
};

void on_activate(NotifyNotification* notification, char*, gpointer data) {
  const auto* a = static_cast<Activation*>(data);
  if (const auto shell = a->shell.lock()) {
    if (a->action.empty()) {
      if (AppWindow* main = (*shell)->window(kMainWindow)) gtk_window_present(main->gtk_window());
      (*shell)->emit("notification-activated", Json{{"tag", a->tag}});
    } else {
      (*shell)->emit("notification-activated", Json{{"tag", a->tag}, {"action", a->action}});
    }
  }
  notify_notification_close(notification, nullptr);
}

}  // namespace

bool GtkShell::notify(const std::string& title, const std::string& body, const std::string& tag,
                      const std::vector<NotificationAction>& actions) {
  require_ui_thread("GtkShell::notify");
  if (!notify_is_initted() && !notify_init("Kelvra Workspace")) return false;
  // One reference for us while showing, one for the notification service's "closed".
  auto n = adopt_ref(notify_notification_new(title.c_str(), body.c_str(), nullptr));
  notify_notification_add_action(
      n.get(), "default", "Open", on_activate,
      hand_to_glib(std::make_unique<Activation>(Activation{alive_, tag, {}})),
      release_record<Activation>);
  for (const NotificationAction& action : actions) {
    notify_notification_add_action(
        n.get(), action.id.c_str(), action.label.c_str(), on_activate,
        hand_to_glib(std::make_unique<Activation>(Activation{alive_, tag, action.id})),
        release_record<Activation>);
  }
  GError* raw_error = nullptr;
  const bool shown = notify_notification_show(n.get(), &raw_error);
  GErrorPtr error(raw_error);
  if (shown) {
    // The notification object lives until it is clicked or closed.
    NotifyNotification* kept = n.release();
    g_signal_connect(kept, "closed",
                     G_CALLBACK(+[](NotifyNotification* self, gpointer) { g_object_unref(self); }),
                     nullptr);
  }
  return shown;
}

}  // namespace kelvra
