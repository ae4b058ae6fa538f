#pragma once
#include <webkit2/webkit2.h>

namespace kelvra {
// When KELVRA_STARTUP_PROBE is set, prints "first-paint-ms: N" (time from process start
// to the main page's first painted frame with content) to standard error. Used by the
// start-up benchmark.
void attach_startup_probe(WebKitWebView* webview);
}  // namespace kelvra
