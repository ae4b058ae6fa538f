#pragma once
// The desktop shell: the web context with the app's URI scheme, the main and pet windows,
// the command bridge of every webview, and events pushed to the pages.
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/window_host.h"
#include "app/worker_pool.h"

namespace kelvra {

struct ShellOptions {
  bool automation = false;       // allow WebDriver to drive the app (tests only)
  bool fail_pet_window = false;  // simulate a pet window that cannot be created
};

class GtkShell : public WindowHost {
 public:
  GtkShell(ShellOptions options, AppState& state);
  ~GtkShell() override;

  // Creates the windows of the window table; returns false if start-up must fail.
  void start();

  bool has_pet_window() const override { return pet_window_ != nullptr; }
  void emit(const std::string& event, const Json& payload) override;
  Json pick_folder(const std::string& title) override;
  bool notify(const std::string& title, const std::string& body, const std::string& tag) override;

  // A webview of this shell (main, pet or automation-created).
  struct View {
    GtkShell* shell;
    std::uint64_t origin;
    WebKitWebView* webview;
    GtkWidget* window;
    bool is_main;
  };

  AppState& state() { return state_; }
  WorkerPool& pool() { return pool_; }
  WebKitWebContext* context() { return context_; }
  GtkWidget* main_window() const;
  void remove_view(View* view);

 private:
  View* create_main_window(bool controlled_by_automation);
  void create_pet_window();
  // Creates a webview of the app in `window` with its bridge and navigation rules.
  View* add_view(GtkWidget* window, bool is_main, bool controlled_by_automation);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  ShellOptions options_;
  AppState& state_;
  WorkerPool pool_{4};
  WebKitWebContext* context_ = nullptr;
  GtkWidget* pet_window_ = nullptr;
  std::vector<std::unique_ptr<View>> views_;
  std::uint64_t next_origin_ = 1;
};

// The page's URL for a route path such as "/" or "/pet".
std::string app_url(const std::string& route);

// Installs the kelvra:// scheme on `context` (secure, CORS-enabled).
void register_app_scheme(WebKitWebContext* context);

// Whether `uri` belongs to the app's own origin.
bool is_app_uri(const char* uri);

// Connects the command bridge to a webview's content manager.
void connect_bridge(WebKitUserContentManager* manager, GtkShell::View* view);

}  // namespace kelvra
