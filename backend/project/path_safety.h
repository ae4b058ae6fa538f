#pragma once
#include <string>

namespace kelvra {

// Joins a relative path the page sent to a canonical base directory and makes sure the
// result stays inside it. Throws CommandError "Invalid path" for a NUL character and "Path
// is outside the project root" for an absolute path, a ".." component, or an existing
// path whose canonical form (links resolved) leaves the base. Returns the joined, not the
// canonical, path; a path where nothing exists is returned unchecked for the caller to
// treat as missing.
std::string ensure_inside_root(const std::string& base, const std::string& relative);

// Checks by its text alone a relative path that must name one file below the base: the
// texts and rules of ensure_inside_root, and also "Invalid path" for a path that names the
// base itself ("", ".", "./" ...).
void check_file_path(const std::string& relative);

}  // namespace kelvra
