#pragma once
// The desktop shell: the web context with the app's URI scheme, the windows of the window
// table, the command bridge of every webview, and events pushed to the pages. Owned by the
// UI thread; only emit() and emit_made() may be called from other threads.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/shell/app_window.h"
#include "app/window_host.h"
#include "app/worker_pool.h"
#include "common/gobject_ptr.h"

namespace kelvra {

struct ShellOptions {
  bool automation = false;  // allow WebDriver to drive the app (tests only)
  // A window label whose creation fails, to run the app as if it could not be created
  // (empty: none).
  std::string failing_window;
};

class GtkShell : public WindowHost {
 public:
  GtkShell(ShellOptions options, AppState& state);
  ~GtkShell() override;

  // Creates the windows of the window table. Under automation the WebDriver session
  // opens the main window itself.
  void start();

  Window* find_window(std::string_view label) override;
  void emit(const std::string& event, const Json& payload,
            std::optional<std::string> target = std::nullopt) override;
  // Like emit() to every window, with the payload made on the UI thread in the same turn
  // of the main loop that sends it; nothing is sent when `make` returns none.
  void emit_made(const std::string& event, std::function<std::optional<Json>()> make);
  void pick_folder(const std::string& title, FolderChoice done) override;
  bool notify(const std::string& title, const std::string& body, const std::string& tag,
              const std::vector<NotificationAction>& actions = {}) override;

  AppState& state() { return state_; }
  WorkerPool& pool() { return pool_; }
  WorkerPool& probes() { return probes_; }
  WebKitWebContext* context() { return context_; }
  bool automation() const { return options_.automation; }
  // The first open window labelled `label`, or null.
  AppWindow* window(std::string_view label);
  // Forgets a window the window system destroyed; the last main window gone ends the app.
  void remove_window(AppWindow* window);

 private:
  // Creates the window of `spec`; null (after a warning) when it cannot be created.
  AppWindow* create_window(const WindowSpec& spec, bool controlled_by_automation);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  ShellOptions options_;
  AppState& state_;
  WorkerPool pool_{4};
  // Room for every agent's probe of one detection round at once.
  WorkerPool probes_{8};
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  std::vector<GObjectPtr<GtkFileChooserNative>> dialogs_;  // open folder choosers
  std::uint64_t next_origin_ = 1;
  // Callbacks queued for the main loop hold a weak handle and do nothing once the shell
  // is gone.
  std::shared_ptr<GtkShell*> alive_ = std::make_shared<GtkShell*>(this);
};

// The page's URL for a route path such as "/" or "/pet".
std::string app_url(const std::string& route);

// Installs the kelvra:// scheme on `context` (secure, CORS-enabled).
void register_app_scheme(WebKitWebContext* context);

// Whether `uri` belongs to the app's own origin.
bool is_app_uri(const char* uri);

// Connects the command bridge of `window`'s page to its content manager; returns the
// signal handler id.
gulong connect_bridge(WebKitUserContentManager* manager, AppWindow* window);

}  // namespace kelvra
