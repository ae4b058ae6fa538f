/*
 * Builds the tables the shell needs from the resources embedded in the program, keeps them in one
 * process-wide slot, and composes each document's content security policy from them.
 * build_app_context only returns its result; set_app_context must store it before app_context is
 * called.
 */
#include "app/shell/app_context.h"

#include <gio/gio.h>

#include <optional>
#include <stdexcept>

#include "common/gobject_ptr.h"
#include "common/json.h"

namespace kelvra {
namespace {
std::optional<AppContext> g_context;
}

AppContext build_app_context() {
  AppContext ctx;
  ctx.cdn_origin = KELVRA_CDN_ORIGIN;
  GError* raw_error = nullptr;
  // Looked up only to prove that the page was embedded; its bytes are not used here.
  GBytesPtr index(
      g_resources_lookup_data("/app/index.html", G_RESOURCE_LOOKUP_FLAGS_NONE, &raw_error));
  GErrorPtr error(raw_error);
  if (!index) {
    throw std::runtime_error(std::string("embedded page assets are missing: ") +
                             (error ? error->message : "unknown error"));
  }
  // Without csp.json the documents carry the policy without inline hashes.
  GBytesPtr csp(g_resources_lookup_data("/app/csp.json", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (csp) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(csp.get(), &size));
    // Parsing without exceptions yields a discarded value for bad text, which the next check turns
    // into this function's own error.
    const Json doc = Json::parse(std::string(data, size), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      throw std::runtime_error("embedded csp.json is not a JSON object");
    }
    for (const auto& [path, list] : doc.items()) {
      for (const auto& h : list) ctx.inline_script_hashes[path].push_back(h.get<std::string>());
    }
  }
  return ctx;
}

const AppContext& app_context() {
  if (!g_context) throw std::logic_error("application context not built");
  return *g_context;
}

void set_app_context(AppContext ctx) {
  g_context = std::move(ctx);
}

// `path` must equal a key of csp.json exactly; otherwise no hashes are added. Hashes go into
// script-src as stored, so each must already be a complete quoted source. Under CSP level 2 and
// later, a hash there makes browsers ignore 'unsafe-inline' for scripts, so adding the first one
// changes which inline scripts run.
std::string content_security_policy(const AppContext& ctx, const std::string& path) {
  // Carries its own leading space, so an empty origin leaves the directives unchanged.
  const std::string cdn = ctx.cdn_origin.empty() ? "" : " " + ctx.cdn_origin;
  std::string hashes;
  auto it = ctx.inline_script_hashes.find(path);
  if (it != ctx.inline_script_hashes.end()) {
    for (const auto& h : it->second) hashes += " " + h;
  }
  return "default-src 'self' blob: data:; "
         "script-src 'self' 'unsafe-inline' 'unsafe-eval'" +
         cdn + hashes +
         "; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "img-src 'self' blob: data:" +
         cdn +
         "; "
         "worker-src 'self' blob: data:" +
         cdn +
         "; "
         "child-src 'self' blob: data:" +
         cdn +
         "; "
         "connect-src 'self' http://127.0.0.1:* http://localhost:* http://[::1]:* "
         "ws://127.0.0.1:* ws://localhost:* ws://[::1]:*" +
         cdn;
}

}  // namespace kelvra
