#pragma once
// Tables built once before the event loop starts: the embedded page's assets and the
// content security policy of each document.
#include <map>
#include <string>
#include <vector>

namespace kelvra {

struct AppContext {
  // Document path (e.g. "/index.html") to the SHA-256 sources of its inline scripts.
  std::map<std::string, std::vector<std::string>> inline_script_hashes;
  std::string cdn_origin;
};

// Builds the context; throws std::runtime_error when the embedded assets are unusable.
AppContext build_app_context();

// The process-wide context (valid after build_app_context() succeeded in run_gtk_app).
const AppContext& app_context();
void set_app_context(AppContext ctx);

// The content security policy sent with the document at `path`.
std::string content_security_policy(const AppContext& ctx, const std::string& path);

}  // namespace kelvra
