#pragma once
// Small POSIX file helpers shared by the storage code. Every failure is reported as an
// errno value so callers can decide which ones are errors.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace kelvra {

// Reads until end of file into `out`; 0 or an errno.
int read_all(int fd, std::string& out);

// Writes every byte; 0 or an errno.
int write_all(int fd, std::string_view data);

// Reads a whole file; 0 or an errno (ENOENT when it does not exist).
int read_file(const std::filesystem::path& path, std::string& out);

// Creates `dir` and any missing parents with mode 0777 (before the umask). An existing
// directory (or a symbolic link to one) is fine. 0 or an errno.
int make_dirs(const std::filesystem::path& dir);

// Creates a new file at exactly `path` (never replacing one), writes `data` and flushes it
// to disk. On failure nothing is left behind; 0 or an errno (EEXIST when taken).
int write_new_file(const std::filesystem::path& path, std::string_view data);

// "20261215T020304Z" for the current time in UTC.
std::string utc_timestamp_compact();

}  // namespace kelvra
