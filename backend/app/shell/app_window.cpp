#include "app/shell/app_window.h"

#include "app/shell/gtk_shell.h"
#include "app/shell/ui_thread.h"
#include "app/shell/window_placement.h"
#include "app/task_runner.h"
#include "app/window_geometry.h"
#include "common/gobject_ptr.h"
#include "platform/compositing.h"
#include "pty/pty_state.h"
#include "storage/data_dir.h"

namespace kelvra {
namespace {

// Only the app's own pages (and the blank page WebDriver starts from) load in a webview;
// any other address opens in the user's browser instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_uri(uri) || g_strcmp0(uri, "about:blank") == 0)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (uri != nullptr && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") ||
                         g_str_has_prefix(uri, "mailto:"))) {
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  }
  return TRUE;
}

GObjectPtr<WebKitSettings> new_settings(bool developer_extras) {
  auto settings = adopt_ref(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), developer_extras);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
  webkit_settings_set_enable_webgl(settings.get(), TRUE);
  // Composited with OpenGL on a GPU; painted directly on a software rasteriser, where
  // compositing costs the processor more than it saves.
  webkit_settings_set_hardware_acceleration_policy(
      settings.get(), compositing() == Compositing::On ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

void apply_transparency(GtkWidget* window, WebKitWebView* webview) {
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
    gtk_widget_set_visual(window, visual);
  }
  gtk_widget_set_app_paintable(window, TRUE);
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(webview, &clear);
}

}  // namespace

struct AppWindow::Impl {
  GtkShell& shell;
  const WindowSpec& spec;
  std::uint64_t origin;
  GtkWidget* window = nullptr;  // null once the window system destroyed it
  WebKitWebView* webview = nullptr;
  gulong destroy_handler = 0;
  // Handlers that call into this object from the page's side; cut when it goes away.
  GObjectPtr<WebKitUserContentManager> manager;
  gulong bridge_handler = 0;
  gulong load_handler = 0;
  gulong close_handler = 0;
  WindowSize requested;  // logical inner size last asked for
  SizeLimits limits;     // logical
  // The main window's saved place (none for other windows or without a data folder).
  std::unique_ptr<WindowPlacement> placement;

  Impl(GtkShell& s, const WindowSpec& w, std::uint64_t o) : shell(s), spec(w), origin(o) {}

  GtkWindow* gtk() const { return GTK_WINDOW(window); }

  // The window as the window system has it, or a logic error once it is gone.
  GtkWindow* live(const char* what) const {
    require_ui_thread(what);
    if (window == nullptr) throw std::logic_error(std::string(what) + ": window destroyed");
    return gtk();
  }

  void apply_size() {
    const SizeHints hints = size_hints(spec.resizable, requested, limits);
    GdkGeometry geometry{};
    int mask = 0;
    if (hints.min) {
      geometry.min_width = hints.min->width;
      geometry.min_height = hints.min->height;
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (hints.max) {
      geometry.max_width = hints.max->width;
      geometry.max_height = hints.max->height;
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(gtk(), nullptr, &geometry, static_cast<GdkWindowHints>(mask));
    requested = hints.size;
    gtk_window_set_default_size(gtk(), requested.width, requested.height);
    gtk_window_resize(gtk(), requested.width, requested.height);
  }
};

AppWindow::AppWindow(GtkShell& shell, const WindowSpec& spec, std::uint64_t origin,
                     bool controlled_by_automation)
    : impl_(std::make_unique<Impl>(shell, spec, origin)) {
  require_ui_thread("AppWindow");
  Impl& w = *impl_;
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = w.gtk();
  const std::string title(spec.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_role(window, std::string(spec.label).c_str());
  // Always resizable for GTK: a fixed size is held by equal minimum and maximum hints
  // instead, since GTK sizes a non-resizable window from its content's request.
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, spec.decorated);
  gtk_window_set_keep_above(window, spec.always_on_top);
  gtk_window_set_accept_focus(window, spec.focusable);
  gtk_window_set_focus_on_map(window, spec.focusable);
  gtk_window_set_skip_taskbar_hint(window, !spec.taskbar);
  gtk_window_set_skip_pager_hint(window, !spec.taskbar);
  if (spec.all_workspaces) gtk_window_stick(window);
  if (spec.position) gtk_window_move(window, spec.position->x, spec.position->y);
  w.requested = spec.size;
  if (spec.label == kMainWindow) {
    if (auto dir = app_data_dir()) {
      w.placement = std::make_unique<WindowPlacement>(window, *dir, w.requested);
    }
  }
  w.apply_size();
  if (w.placement) w.placement->apply();

  // The bridge is connected before the webview exists, so that its first call already
  // knows the sender.
  w.manager = adopt_ref(webkit_user_content_manager_new());
  w.bridge_handler = connect_bridge(w.manager.get(), this);
  auto settings = new_settings(shell.automation());
  w.webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context(),
                                           "user-content-manager", w.manager.get(), "settings",
                                           settings.get(), "is-controlled-by-automation",
                                           controlled_by_automation ? TRUE : FALSE, nullptr));
  g_signal_connect(w.webview, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // A page that reloads or navigates lets go of its terminals: the next page may attach
  // them again within the grace period (their programs keep running meanwhile). Its tasks
  // cannot be reached again and end.
  w.load_handler = connect_signal<void(WebKitWebView*, WebKitLoadEvent)>(
      w.webview, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_STARTED) return;
        const AppState& state = impl_->shell.state();
        if (state.pty != nullptr) state.pty->release_owned_by(impl_->origin);
        if (state.tasks != nullptr) state.tasks->cancel_owned_by(impl_->origin);
      });
  // The page closing itself (window.close(), a WebDriver session ending) closes the window.
  w.close_handler =
      connect_signal<void(WebKitWebView*)>(w.webview, "close", [this](WebKitWebView*) {
        if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
      });
  if (spec.transparent) apply_transparency(w.window, w.webview);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.webview));
  gtk_widget_show(GTK_WIDGET(w.webview));
  w.destroy_handler = connect_signal<void(GtkWidget*)>(w.window, "destroy", [this](GtkWidget*) {
    impl_->window = nullptr;
    impl_->shell.remove_window(this);  // deletes this window: nothing may follow
  });
  if (spec.visible) {
    gtk_widget_show(w.window);
    gtk_window_present(window);
  }
}

AppWindow::~AppWindow() {
  // Runs either before the window is destroyed or inside its "destroy" signal, where the
  // webview is still alive.
  impl_->placement.reset();
  g_signal_handler_disconnect(impl_->manager.get(), impl_->bridge_handler);
  g_signal_handler_disconnect(impl_->webview, impl_->load_handler);
  g_signal_handler_disconnect(impl_->webview, impl_->close_handler);
  if (impl_->window != nullptr) {
    g_signal_handler_disconnect(impl_->window, impl_->destroy_handler);
    gtk_widget_destroy(impl_->window);
  }
}

std::string_view AppWindow::label() const {
  return impl_->spec.label;
}

const WindowSpec& AppWindow::spec() const {
  return impl_->spec;
}

std::uint64_t AppWindow::origin() const {
  return impl_->origin;
}

GtkShell& AppWindow::shell() const {
  return impl_->shell;
}

WebKitWebView* AppWindow::webview() const {
  require_ui_thread("AppWindow::webview");
  return impl_->webview;
}

GtkWindow* AppWindow::gtk_window() const {
  return impl_->live("AppWindow::gtk_window");
}

void AppWindow::load() {
  require_ui_thread("AppWindow::load");
  webkit_web_view_load_uri(impl_->webview, app_url(std::string(impl_->spec.route)).c_str());
}

void AppWindow::run_script(const std::string& script) {
  require_ui_thread("AppWindow::run_script");
  if (!is_app_uri(webkit_web_view_get_uri(impl_->webview))) return;
  webkit_web_view_evaluate_javascript(impl_->webview, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void AppWindow::show() {
  GtkWindow* window = impl_->live("AppWindow::show");
  gtk_widget_show(GTK_WIDGET(window));
  // Presenting raises and focuses: only for a window that may take focus.
  if (gtk_window_get_accept_focus(window)) gtk_window_present(window);
}

void AppWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(impl_->live("AppWindow::hide")));
}

void AppWindow::set_position(WindowPoint position, PixelUnit unit) {
  GtkWindow* window = impl_->live("AppWindow::set_position");
  const WindowPoint p =
      unit == PixelUnit::Logical ? position : to_logical(position, scale_factor());
  gtk_window_move(window, p.x, p.y);
}

WindowPoint AppWindow::outer_position() const {
  GtkWindow* window = impl_->live("AppWindow::outer_position");
  WindowPoint p;
  gtk_window_get_position(window, &p.x, &p.y);
  return to_physical(p, scale_factor());
}

WindowSize AppWindow::inner_size() const {
  GtkWindow* window = impl_->live("AppWindow::inner_size");
  WindowSize s;
  gtk_window_get_size(window, &s.width, &s.height);
  return to_physical(s, scale_factor());
}

int AppWindow::scale_factor() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(impl_->live("AppWindow::scale_factor")));
}

void AppWindow::set_size(WindowSize size, PixelUnit unit) {
  impl_->live("AppWindow::set_size");
  impl_->requested = unit == PixelUnit::Logical ? size : to_logical(size, scale_factor());
  impl_->apply_size();
}

void AppWindow::set_size_limits(std::optional<WindowSize> min, std::optional<WindowSize> max,
                                PixelUnit unit) {
  GtkWindow* window = impl_->live("AppWindow::set_size_limits");
  const int scale = scale_factor();
  const auto logical = [&](std::optional<WindowSize> s) -> std::optional<WindowSize> {
    if (!s || unit == PixelUnit::Logical) return s;
    return to_logical(*s, scale);
  };
  impl_->limits = {logical(min), logical(max)};
  // A resizable window keeps the size the user gave it, brought inside the new limits.
  if (impl_->spec.resizable)
    gtk_window_get_size(window, &impl_->requested.width, &impl_->requested.height);
  impl_->apply_size();
}

void AppWindow::set_focusable(bool focusable) {
  GtkWindow* window = impl_->live("AppWindow::set_focusable");
  gtk_window_set_accept_focus(window, focusable);
  gtk_window_set_focus_on_map(window, focusable);
}

void AppWindow::set_all_workspaces(bool all) {
  GtkWindow* window = impl_->live("AppWindow::set_all_workspaces");
  if (all) {
    gtk_window_stick(window);
  } else {
    gtk_window_unstick(window);
  }
}

void AppWindow::set_always_on_top(bool on_top) {
  gtk_window_set_keep_above(impl_->live("AppWindow::set_always_on_top"), on_top);
}

}  // namespace kelvra
