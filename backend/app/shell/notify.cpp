// Desktop notifications (through the desktop's notification service). Clicking one
// raises the main window and tells the page which item it was for.
#include <libnotify/notify.h>

#include <string>

#include "app/shell/gtk_shell.h"

namespace kelvra {
namespace {

struct Activation {
  GtkShell* shell;
  std::string tag;
};

void on_activate(NotifyNotification* notification, char*, gpointer data) {
  auto* a = static_cast<Activation*>(data);
  if (GtkWidget* window = a->shell->main_window()) {
    gtk_window_present(GTK_WINDOW(window));
  }
  a->shell->emit("notification-activated", Json{{"tag", a->tag}});
  notify_notification_close(notification, nullptr);
}

}  // namespace

bool GtkShell::notify(const std::string& title, const std::string& body, const std::string& tag) {
  if (!notify_is_initted() && !notify_init("Kelvra Workspace")) return false;
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  notify_notification_add_action(n, "default", "Open", on_activate, new Activation{this, tag},
                                 [](gpointer d) { delete static_cast<Activation*>(d); });
  GError* error = nullptr;
  const bool shown = notify_notification_show(n, &error);
  g_clear_error(&error);
  // The notification object must live until it is clicked or closed.
  g_signal_connect(n, "closed",
                   G_CALLBACK(+[](NotifyNotification* self, gpointer) { g_object_unref(self); }),
                   nullptr);
  if (!shown) g_object_unref(n);
  return shown;
}

}  // namespace kelvra
