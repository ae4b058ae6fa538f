/*
 * Chooses the application's per-user data directory from the environment or, failing that, the
 * account database. app_data_dir() gathers the inputs and app_data_dir_from() applies the rule to
 * them, so the rule can be run without touching the environment. require_app_data_dir() turns an
 * empty result into an error.
 */
#include "storage/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/errors.h"

namespace kelvra {
namespace {

// The home directory recorded for the current user in the account database.
std::optional<std::string> passwd_home_dir() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no figure to suggest.
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  passwd pw{};
  passwd* result = nullptr;
  for (;;) {
    const int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result);
    // Doubles the buffer while it is below 1 MiB; after that ERANGE counts as no entry.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || result == nullptr || result->pw_dir == nullptr) return std::nullopt;
    // pw_dir points into buf, so it is copied before buf goes away.
    return std::string(result->pw_dir);
  }
}

}  // namespace

std::optional<std::filesystem::path> app_data_dir_from(const char* xdg_data_home, const char* home,
                                                       const char* passwd_home) {
  // A relative XDG_DATA_HOME is ignored and the home rule applies.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::filesystem::path(xdg_data_home) / kAppIdentifier;
  }
  const char* base = (home != nullptr && home[0] != '\0') ? home : passwd_home;
  if (base == nullptr || base[0] == '\0') return std::nullopt;
  return std::filesystem::path(base) / ".local" / "share" / kAppIdentifier;
}

std::optional<std::filesystem::path> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Skips the account lookup when a variable already decides the result.
  if ((xdg != nullptr && xdg[0] == '/') || (home != nullptr && home[0] != '\0')) {
    return app_data_dir_from(xdg, home, nullptr);
  }
  const std::optional<std::string> pw = passwd_home_dir();
  return app_data_dir_from(xdg, home, pw ? pw->c_str() : nullptr);
}

std::filesystem::path require_app_data_dir() {
  std::optional<std::filesystem::path> dir = app_data_dir();
  if (!dir) throw CommandError("Failed to get app data dir");
  return std::move(*dir);
}

}  // namespace kelvra
