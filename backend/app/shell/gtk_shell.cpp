#include "app/shell/gtk_shell.h"

#include <cstdio>
#include <utility>

#include "agents/agent_events.h"
#include "app/shell/startup_probe.h"
#include "app/shell/ui_thread.h"
#include "app/task_runner.h"
#include "pty/pty_state.h"

namespace kelvra {
namespace {

constexpr const char* kAutomationName = "kelvra-workspace";

// The script that hands an event to a page's listeners.
std::string event_script(const std::string& event, const Json& payload) {
  return "window.__KELVRA__&&window.__KELVRA__.emit(" + Json(event).dump() + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

}  // namespace

GtkShell::GtkShell(ShellOptions options, AppState& state)
    : options_(std::move(options)), state_(state) {
  require_ui_thread("GtkShell");
  context_ = webkit_web_context_get_default();
  register_app_scheme(context_);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  if (state_.pty != nullptr) {
    // The notice takes its output on the UI thread in the turn that sends it, as every
    // read does: output reaches the page in the order it was taken from the queue.
    state_.pty->set_output_listener([this](std::uint64_t id) {
      emit_made("pty-output", [this, id]() -> std::optional<Json> {
        auto notice = state_.pty->take_notice(id);
        if (!notice) return std::nullopt;  // read meanwhile: nothing left to announce
        return Json{{"id", id},
                    {"seq", notice->seq},
                    {"data", std::move(notice->data)},
                    {"more", notice->more}};
      });
    });
    state_.pty->set_foreground_listener(
        [this](std::uint64_t id, const std::optional<ForegroundProcess>& fact) {
          emit("pty-foreground", Json{{"id", id}, {"foreground", foreground_json(fact)}});
        });
    state_.pty->set_exit_listener([this](std::uint64_t id, std::optional<int> code) {
      emit("pty-exit", Json{{"id", id}, {"exitCode", code ? Json(*code) : Json(nullptr)}});
    });
  }
  if (state_.agent_events != nullptr) {
    state_.agent_events->set_listener(
        [this](Json event) { emit("agent-event", std::move(event)); });
  }
}

GtkShell::~GtkShell() {
  if (state_.pty != nullptr) {
    state_.pty->set_output_listener(nullptr);
    state_.pty->set_foreground_listener(nullptr);
    state_.pty->set_exit_listener(nullptr);
  }
  if (state_.agent_events != nullptr) state_.agent_events->set_listener(nullptr);
  if (options_.automation) {
    g_signal_handlers_disconnect_by_data(context_, this);
  }
  // Destroyed in reverse order of creation: windows that wait for the main page go first.
  while (!windows_.empty()) windows_.pop_back();
  dialogs_.clear();
}

void GtkShell::start() {
  require_ui_thread("GtkShell::start");
  for (const WindowSpec& spec : window_table()) {
    // Under automation the WebDriver session asks for the main page's webview itself.
    if (spec.label == kMainWindow && options_.automation) continue;
    if (window(spec.label) != nullptr) continue;
    // Under automation every page is open to the WebDriver session too, so that tests can
    // look into each window.
    AppWindow* created = create_window(spec, options_.automation);
    if (created == nullptr) continue;
    if (spec.label == kMainWindow) attach_startup_probe(created->webview());
    // A page that waits for the main page loads once that has loaded, so that the two do
    // not compete for the processor during start-up.
    AppWindow* main = window(kMainWindow);
    if (!spec.load_after_main || main == nullptr || !webkit_web_view_is_loading(main->webview())) {
      created->load();
      continue;
    }
    auto handler = std::make_shared<gulong>(0);
    *handler = connect_signal<void(WebKitWebView*, WebKitLoadEvent)>(
        main->webview(), "load-changed",
        [alive = std::weak_ptr(alive_), label = spec.label, handler](WebKitWebView* view,
                                                                     WebKitLoadEvent event) {
          if (event != WEBKIT_LOAD_FINISHED) return;
          // The callable stays alive until it returns, though disconnected here.
          g_signal_handler_disconnect(view, *handler);
          const auto shell = alive.lock();
          if (!shell) return;
          if (AppWindow* waiting = (*shell)->window(label)) waiting->load();
        });
  }
}

AppWindow* GtkShell::create_window(const WindowSpec& spec, bool controlled_by_automation) {
  if (spec.label == options_.failing_window) {
    std::fprintf(stderr, "failed to create %s window: %s\n", std::string(spec.label).c_str(),
                 "window creation was disabled for this run");
    return nullptr;
  }
  windows_.push_back(
      std::make_unique<AppWindow>(*this, spec, next_origin_++, controlled_by_automation));
  return windows_.back().get();
}

AppWindow* GtkShell::window(std::string_view label) {
  require_ui_thread("GtkShell::window");
  for (const auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

Window* GtkShell::find_window(std::string_view label) {
  return window(label);
}

void GtkShell::remove_window(AppWindow* gone) {
  require_ui_thread("GtkShell::remove_window");
  if (state_.pty != nullptr) state_.pty->close_owned_by(gone->origin());
  if (state_.tasks != nullptr) state_.tasks->cancel_owned_by(gone->origin());
  const bool was_main = gone->label() == kMainWindow;
  std::erase_if(windows_, [gone](const auto& w) { return w.get() == gone; });
  // Closing the last main window ends the application (the others are only overlays).
  if (was_main && window(kMainWindow) == nullptr) gtk_main_quit();
}

void GtkShell::emit(const std::string& event, const Json& payload,
                    std::optional<std::string> target) {
  run_on_ui_thread([alive = std::weak_ptr(alive_), script = event_script(event, payload),
                    target = std::move(target)] {
    const auto shell = alive.lock();
    if (!shell) return;
    for (const auto& w : (*shell)->windows_) {
      if (!target || w->label() == *target) w->run_script(script);
    }
  });
}

void GtkShell::emit_made(const std::string& event, std::function<std::optional<Json>()> make) {
  run_on_ui_thread([alive = std::weak_ptr(alive_), event, make = std::move(make)] {
    const auto shell = alive.lock();
    if (!shell) return;
    const std::optional<Json> payload = make();
    if (!payload) return;
    const std::string script = event_script(event, *payload);
    for (const auto& w : (*shell)->windows_) w->run_script(script);
  });
}

void GtkShell::pick_folder(const std::string& title, FolderChoice done) {
  require_ui_thread("GtkShell::pick_folder");
  AppWindow* main = window(kMainWindow);
  auto dialog = adopt_ref(
      gtk_file_chooser_native_new(title.c_str(), main != nullptr ? main->gtk_window() : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel"));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog.get()), FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  // The chooser answers from its response signal; meanwhile the main loop keeps serving
  // the pages' other calls in arrival order.
  connect_signal<void(GtkNativeDialog*, gint)>(
      dialog.get(), "response",
      [this, done = std::move(done)](GtkNativeDialog* self, gint response) {
        Json result = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self)));
          if (path) result = path.get();
        }
        done(std::move(result));
        std::erase_if(dialogs_,
                      [self](const auto& d) { return GTK_NATIVE_DIALOG(d.get()) == self; });
      });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog.get()));
  dialogs_.push_back(std::move(dialog));
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  const std::unique_ptr<WebKitApplicationInfo, GRelease<webkit_application_info_unref>> info(
      webkit_application_info_new());
  webkit_application_info_set_name(info.get(), kAutomationName);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(KELVRA_VERSION, "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  AppWindow* main = shell->create_window(*find_window_spec(kMainWindow), true);
  return main->webview();
}

}  // namespace kelvra
