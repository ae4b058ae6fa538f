#pragma once
// The per-user data directory that holds the application's state documents.
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvra {

// The directory name under the user's data home.
inline constexpr std::string_view kAppIdentifier = "com.kelvraworkspace.app";

// `$XDG_DATA_HOME/com.kelvraworkspace.app` when XDG_DATA_HOME holds an absolute path, else
// `<home>/.local/share/com.kelvraworkspace.app`, where home is HOME or, when HOME is unset
// or empty, the account's passwd entry. Nothing when no home directory is known. The
// directory is not created here.
std::optional<std::filesystem::path> app_data_dir();

// The same rule over explicit inputs (null: variable unset; `passwd_home` is consulted
// only when `home` is null or empty).
std::optional<std::filesystem::path> app_data_dir_from(const char* xdg_data_home, const char* home,
                                                       const char* passwd_home);

// app_data_dir(), or CommandError "Failed to get app data dir".
std::filesystem::path require_app_data_dir();

}  // namespace kelvra
