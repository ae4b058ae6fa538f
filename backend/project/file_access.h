#pragma once
// The text of one project file, and the committed and current text of a changed file.
#include <optional>
#include <string>

#include "project/project_records.h"

namespace kelvra {

// The text of a regular file (links followed, but never out of the project). Throws
// CommandError for a bad root, an unsafe path, "Selected path is not a file", a file over
// the preview limit, or the system's text when it cannot be read.
std::string read_project_file(const std::string& root_path, const std::string& relative_path);

// `relative_path` is relative to the repository root (as in the status). The old text
// comes from HEAD at `old_relative_path` when given (a rename), else at `relative_path`.
// Both must name a file (check_file_path): an empty path, ".", an absolute path or one
// with ".." is refused with the path-safety texts, and a folder in the work tree with
// "Selected path is not a file". A folder in HEAD has no old text.
ProjectFilePair project_file_pair(const std::string& root_path, const std::string& relative_path,
                                  const std::optional<std::string>& old_relative_path);

}  // namespace kelvra
