#pragma once
// One window of the window table: a GTK toplevel holding one webview of the app's page,
// with the operations of `Window`. Every method checks that it runs on the UI thread.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/window_host.h"

namespace kelvra {

class GtkShell;

class AppWindow final : public Window {
 public:
  // Creates the window of `spec` (hidden until load() or show(), unless `spec.visible`
  // asks for it at once) with a webview whose bridge identifies its calls by `origin`.
  // A webview `controlled_by_automation` is driven by a WebDriver session.
  AppWindow(GtkShell& shell, const WindowSpec& spec, std::uint64_t origin,
            bool controlled_by_automation);
  // Destroys the GTK window unless the window system already did.
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  std::string_view label() const override;
  void show() override;
  void hide() override;
  void set_position(WindowPoint position, PixelUnit unit) override;
  WindowPoint outer_position() const override;
  WindowSize inner_size() const override;
  int scale_factor() const override;
  void set_size(WindowSize size, PixelUnit unit) override;
  void set_size_limits(std::optional<WindowSize> min, std::optional<WindowSize> max,
                       PixelUnit unit) override;
  void set_focusable(bool focusable) override;
  void set_all_workspaces(bool all) override;
  void set_always_on_top(bool on_top) override;

  const WindowSpec& spec() const;
  // Identifies this window's page as the sender of bridge calls and owner of terminals.
  std::uint64_t origin() const;
  GtkShell& shell() const;
  WebKitWebView* webview() const;
  GtkWindow* gtk_window() const;
  // Loads the row's page route.
  void load();
  // Runs `script` in the page if it shows the app's own origin.
  void run_script(const std::string& script);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvra
