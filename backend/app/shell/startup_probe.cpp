#include "app/shell/startup_probe.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/gobject_ptr.h"

namespace kelvra {
namespace {

// Milliseconds since this process started, from /proc/self/stat and the boot clock.
double ms_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return now_ms - start_ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

void on_painted(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  // The script's value and error are not needed, only that it finished.
  const GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
  const GErrorPtr owned_error(error);
  std::fprintf(stderr, "first-paint-ms: %.1f\n", ms_since_process_start());
  std::fflush(stderr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  // Wait until the page shows text, then for two frames so that it has been painted.
  static const char kScript[] =
      "await new Promise((resolve) => { const tick = () => {"
      " if (document.body && document.body.innerText.trim().length > 0)"
      " requestAnimationFrame(() => requestAnimationFrame(resolve));"
      " else setTimeout(tick, 5); }; tick(); }); return true;";
  webkit_web_view_call_async_javascript_function(view, kScript, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_painted, nullptr);
}

}  // namespace

void attach_startup_probe(WebKitWebView* webview) {
  if (g_getenv("KELVRA_STARTUP_PROBE") == nullptr) return;
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace kelvra
