#pragma once
#include <string>

#include "project/project_records.h"

namespace kelvra {

// The Git working-tree status of a project folder with per-file line counts. A folder
// outside any work tree gives an empty status with gitRoot null; that is not an error.
// Throws CommandError for a bad path, when Git cannot start, or when `git status` fails.
ProjectStatus project_status(const std::string& root_path);

}  // namespace kelvra
