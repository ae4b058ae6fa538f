#include "app/shell/gtk_shell.h"

#include <cstdio>

#include "app/shell/startup_probe.h"
#include "app/task_runner.h"
#include "pty/pty_state.h"

namespace kelvra {
namespace {

constexpr const char* kProductName = "Kelvra Workspace";
constexpr const char* kAutomationName = "kelvra-workspace";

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

// A page that reloads or navigates can no longer reach the terminals and tasks it started.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* view = static_cast<GtkShell::View*>(data);
  if (event != WEBKIT_LOAD_STARTED) return;
  if (view->shell->state().pty != nullptr) view->shell->state().pty->close_owned_by(view->origin);
  if (view->shell->state().tasks != nullptr) {
    view->shell->state().tasks->cancel_owned_by(view->origin);
  }
}

void apply_transparency(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
    gtk_widget_set_visual(window, visual);
  }
  gtk_widget_set_app_paintable(window, TRUE);
}

WebKitSettings* new_settings(bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  return settings;
}

}  // namespace

GtkShell::GtkShell(ShellOptions options, AppState& state) : options_(options), state_(state) {
  context_ = webkit_web_context_get_default();
  register_app_scheme(context_);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  if (state_.pty != nullptr) {
    state_.pty->set_output_listener([this](std::uint64_t id) {
      emit("pty-output", Json{{"id", id}});
    });
  }
}

GtkShell::~GtkShell() {
  if (state_.pty != nullptr) state_.pty->set_output_listener(nullptr);
}

void GtkShell::start() {
  // Under automation the WebDriver session asks for the main page's webview itself.
  if (!options_.automation) create_main_window(false);
  create_pet_window();
}

GtkWidget* GtkShell::main_window() const {
  for (const auto& v : views_) {
    if (v->is_main) return v->window;
  }
  return nullptr;
}

GtkShell::View* GtkShell::add_view(GtkWidget* window, bool is_main, bool controlled_by_automation) {
  // The view record exists before its webview so that the bridge knows the sender.
  views_.push_back(std::make_unique<View>(View{this, next_origin_++, nullptr, window, is_main}));
  View* view = views_.back().get();
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  connect_bridge(manager, view);
  WebKitSettings* settings = new_settings(options_.automation);
  view->webview = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", manager, "settings",
      settings, "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  g_signal_connect(view->webview, "decide-policy", G_CALLBACK(on_decide_policy), view);
  g_signal_connect(view->webview, "load-changed", G_CALLBACK(on_load_changed), view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->webview));
  return view;
}

GtkShell::View* GtkShell::create_main_window(bool controlled_by_automation) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  View* view = add_view(window, true, controlled_by_automation);
  WebKitWebView* webview = view->webview;
  g_signal_connect(
      webview, "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* v = static_cast<View*>(data);
                     v->shell->remove_view(v);
                   }),
                   view);
  if (!controlled_by_automation) {
    attach_startup_probe(webview);
    webkit_web_view_load_uri(webview, app_url("/").c_str());
  }
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return view;
}

void GtkShell::remove_view(View* view) {
  if (state_.pty != nullptr) state_.pty->close_owned_by(view->origin);
  if (state_.tasks != nullptr) state_.tasks->cancel_owned_by(view->origin);
  const bool was_main = view->is_main;
  for (auto it = views_.begin(); it != views_.end(); ++it) {
    if (it->get() == view) {
      views_.erase(it);
      break;
    }
  }
  // Closing the last main window ends the application (the pet window is only an overlay).
  if (was_main && main_window() == nullptr) gtk_main_quit();
}

void GtkShell::create_pet_window() {
  if (pet_window_ != nullptr) return;
  if (options_.fail_pet_window) {
    std::fprintf(stderr, "failed to create pet window: %s\n",
                 "window creation was disabled for this run");
    return;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "");
  gtk_window_set_default_size(GTK_WINDOW(window), 192, 208);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  gtk_window_stick(GTK_WINDOW(window));
  gtk_window_move(GTK_WINDOW(window), 48, 48);
  apply_transparency(window);

  WebKitWebView* webview = add_view(window, false, false)->webview;
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(webview, &clear);
  gtk_widget_show(GTK_WIDGET(webview));  // the window itself stays hidden
  pet_window_ = window;
  // The hidden pet page loads once the main page has loaded, so that the two do not
  // compete for the processor during start-up.
  View* main = nullptr;
  for (const auto& v : views_) {
    if (v->is_main) main = v.get();
  }
  if (main != nullptr && webkit_web_view_is_loading(main->webview)) {
    g_signal_connect(main->webview, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* main_view, WebKitLoadEvent event, gpointer pet) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       g_signal_handlers_disconnect_matched(main_view, G_SIGNAL_MATCH_DATA, 0, 0,
                                                            nullptr, nullptr, pet);
                       webkit_web_view_load_uri(WEBKIT_WEB_VIEW(pet), app_url("/pet").c_str());
                     }),
                     webview);
  } else {
    webkit_web_view_load_uri(webview, app_url("/pet").c_str());
  }
}

void GtkShell::emit(const std::string& event, const Json& payload) {
  struct Event {
    GtkShell* shell;
    std::string script;
  };
  const Json name = event;
  auto* e = new Event{this, "window.__KELVRA__&&window.__KELVRA__.emit(" + name.dump() + "," +
                                payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")"};
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* ev = static_cast<Event*>(data);
        for (const auto& v : ev->shell->views_) {
          if (v->webview != nullptr && is_app_uri(webkit_web_view_get_uri(v->webview))) {
            webkit_web_view_evaluate_javascript(v->webview, ev->script.c_str(), -1, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
          }
        }
        delete ev;
        return G_SOURCE_REMOVE;
      },
      e);
}

Json GtkShell::pick_folder(const std::string& title) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(main_window()),
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  Json result = nullptr;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      result = path;
      g_free(path);
    }
  }
  g_object_unref(dialog);
  return result;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_application_info_set_version(info, 1, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  return shell->create_main_window(true)->webview;
}

}  // namespace kelvra
