#pragma once
// Reading and replacing one file of a work tree by a path relative to its root, never
// through a symbolic link: neither the file itself nor any folder on the way may be one,
// so that a conflicted link, or a folder replaced by a link, can never make the app read or
// write outside the work tree or another file inside it. Only regular files are read or
// replaced; a FIFO, socket or device in the file's place is refused without being opened.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra {

// A code for "a folder on the way is a symbolic link". Negative, like kNotRegularFile
// (storage/file_io.h), so it never equals an errno.
inline constexpr int kThroughLink = -2;

// The text of a code from these functions: the system's wording for an errno, "Not a
// regular file" (a link, FIFO, folder ... in the file's place), "The path goes through a
// symbolic link".
std::string worktree_file_error_text(int err);

// Reads the regular file `root`/`rel` whole into `out`. `root` is canonical; `rel` has
// passed check_file_path (project/path_safety.h). 0, an errno (ENOENT when nothing is
// there, EFBIG when it is larger than `max`, found before reading), kNotRegularFile or
// kThroughLink.
int read_worktree_file(const std::string& root, const std::string& rel, std::string& out,
                       std::size_t max);

// Replaces the regular file `root`/`rel` with `content`: a new file beside it (same folder,
// the old file's permission bits) is written, flushed and renamed into its place, so that
// the file holds either its old text or the whole new one, also when the disk fills up
// halfway (nothing is left behind then). The file must exist. 0, an errno (ENOENT when
// nothing is there), kNotRegularFile or kThroughLink.
int replace_worktree_file(const std::string& root, const std::string& rel,
                          std::string_view content);

}  // namespace kelvra
