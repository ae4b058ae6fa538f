// Serves the embedded page at kelvra://app/: route paths map to their documents, every
// asset comes from the compressed GResource bundle, HTML carries the content security
// policy, and an unknown path gets the 404 document with status 404.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/shell/app_context.h"
#include "app/shell/gtk_shell.h"
#include "common/gobject_ptr.h"

namespace kelvra {
namespace {

constexpr const char* kScheme = "kelvra";
constexpr const char* kHost = "app";

// Compares the path's ending with each table entry, first match wins and case counts. The entries
// carry their dot, so "/a.mjs" does not match ".js" and goes on to ".mjs". A path that matches
// none is served as plain bytes.
const char* mime_type(const std::string& path) {
  static const std::pair<const char*, const char*> table[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ext, type] : table) {
    const std::size_t n = std::strlen(ext);
    // The size check comes first because path.size() - n is unsigned and would wrap for a path
    // shorter than the extension.
    if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return type;
  }
  return "application/octet-stream";
}

// `path` must begin with a slash, since it is appended directly to the "/app" prefix of the
// bundle. A path with "/.." anywhere in it is refused, which also covers names that merely start
// with two dots. The result is null both then and when the bundle has no such entry.
GBytesPtr lookup(const std::string& path) {
  if (path.find("/..") != std::string::npos) return nullptr;
  return GBytesPtr(
      g_resources_lookup_data(("/app" + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

// An embedded asset: its path in the bundle and its bytes (null when there is none).
struct Asset {
  std::string path;
  GBytesPtr bytes;
};

// Resolves a request path to an embedded asset.
Asset resolve(std::string path) {
  if (path.empty() || path == "/") path = "/index.html";
  // The exact path is tried first; the second slot stays empty, and is skipped below, unless the
  // path may name a route.
  std::string candidates[2] = {path, ""};
  if (path.back() == '/') {
    candidates[0] = path + "index.html";
  } else if (path.rfind('.') == std::string::npos || path.rfind('.') < path.rfind('/')) {
    // No dot after the last slash means no extension: "/pet" is tried as is, then as
    // "/pet/index.html", and "/v1.2/pet" likewise because its dot lies before the last slash.
    // "/main.js" gets no second try.
    candidates[1] = path + "/index.html";
  }
  for (const auto& c : candidates) {
    if (c.empty()) continue;
    // The path that was found is returned, not the one requested, because finish() derives the
    // content type and the policy from it.
    if (GBytesPtr b = lookup(c)) return {c, std::move(b)};
  }
  return {};
}

// Answers `request` with `bytes`, which stay the caller's; the stream takes its own reference.
// `path` only selects the headers, so it need not exist in the bundle.
void finish(WebKitURISchemeRequest* request, GBytes* bytes, int status, const std::string& path) {
  gsize size = 0;
  g_bytes_get_data(bytes, &size);
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes));
  auto response =
      adopt_ref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), status, status == 404 ? "Not Found" : "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Tests the served path, so a request for "/" carries the policy of "/index.html", and the 404
  // document gets one too.
  if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".html") == 0) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                content_security_policy(app_context(), path).c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers here, so they are not freed in this function.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Each branch finishes the request exactly once. A URI outside the app's origin leaves the asset
// empty and so ends in the same 404 as an unknown path.
void on_request(WebKitURISchemeRequest* request, gpointer) {
  Asset asset;
  if (is_app_uri(webkit_uri_scheme_request_get_uri(request))) {
    const char* p = webkit_uri_scheme_request_get_path(request);
    asset = resolve(p ? p : "/");
  }
  if (asset.bytes) {
    finish(request, asset.bytes.get(), 200, asset.path);
  } else if (GBytesPtr not_found = lookup("/404.html")) {
    finish(request, not_found.get(), 404, "/404.html");
  } else {
    // Last resort when the bundle has no 404 document. The bytes are not copied, hence the static
    // array, and the size leaves out the terminating zero; "/404.txt" serves only to select the
    // plain text type.
    static const char kText[] = "Not Found";
    GBytesPtr text(g_bytes_new_static(kText, sizeof kText - 1));
    finish(request, text.get(), 404, "/404.txt");
  }
}

}  // namespace

std::string app_url(const std::string& route) {
  return std::string(kScheme) + "://" + kHost + route;
}

// Compares the parsed parts rather than a text prefix, so a host such as "app.other" does not
// pass. A port or user info also disqualifies the URI; GLib reports -1 when no port is given. Null
// and unparsable input yield false.
bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  std::unique_ptr<GUri, GRelease<g_uri_unref>> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  return scheme && host && std::strcmp(scheme, kScheme) == 0 && std::strcmp(host, kHost) == 0 &&
         g_uri_get_port(parsed.get()) == -1 && g_uri_get_userinfo(parsed.get()) == nullptr;
}

// on_request keeps no state of its own, so it is registered without user data or a destroy
// function.
void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
}

}  // namespace kelvra
