#pragma once
// Recursive walks of a project folder: the sorted tree the source view shows and the
// size-and-time snapshot used to see what an agent changed. Both prune dependency and
// build folders and stop silently at their entry limits. Neither has a depth limit: a walk
// holds a fixed handful of descriptors and no recursion, however deep the folders nest.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "project/project_records.h"

namespace kelvra {

inline constexpr std::size_t kTreeLimit = 10000;
inline constexpr std::size_t kSnapshotLimit = 20000;

// Directory names left out of both walks, with everything below them.
bool should_skip_dir(std::string_view name);

// Depth first; at each level directories come first, then byte order of the names.
// Symbolic links are listed but never followed. Throws CommandError with the system's
// text when a directory cannot be opened or read.
std::vector<ProjectFileEntry> collect_file_tree(const std::string& root);

// Regular files only, in the order the file system returns them, depth first. Throws
// CommandError with the system's text when a directory cannot be opened or read.
std::vector<ProjectFileSnapshotEntry> collect_file_snapshot(const std::string& root);

}  // namespace kelvra
