#pragma once
// Small POSIX file helpers shared by the storage code. Every failure is reported as an
// errno value (or kNotRegularFile) so callers can decide which ones are errors.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace kelvra {

// Reads until end of file into `out`; 0 or an errno (EFBIG, with `out` unspecified, once
// more than `max` bytes have come).
int read_all(int fd, std::string& out, std::size_t max = SIZE_MAX);

// Writes every byte; 0 or an errno.
int write_all(int fd, std::string_view data);

// The code for "something other than a regular file is where a file was expected" (a
// FIFO, a socket, a device, or a link to one). Negative, so it never equals an errno.
inline constexpr int kNotRegularFile = -1;

// The text of a code from these helpers: the system's wording for an errno,
// "Not a regular file" for kNotRegularFile.
std::string file_error_text(int err);

// Throws CommandError(file_error_text(err)).
[[noreturn]] void throw_file_error(int err);

// Opens an existing file for reading, following links, and accepts only a regular file.
// The open never waits: a FIFO, socket or device in the file's place is refused, not read.
// 0 and the descriptor in `out`; or an errno (ENOENT when nothing is there, EISDIR for a
// directory, ELOOP for links in a loop) or kNotRegularFile.
int open_regular_file(const std::filesystem::path& path, UniqueFd& out);

// Reads a whole regular file (opened as by open_regular_file); 0 or an error code as there,
// or EFBIG when it holds more than `max` bytes (found before reading when its size says so).
int read_file(const std::filesystem::path& path, std::string& out, std::size_t max = SIZE_MAX);

// Creates `dir` and any missing parents with mode 0777 (before the umask). An existing
// directory (or a symbolic link to one) is fine. 0 or an errno.
int make_dirs(const std::filesystem::path& dir);

// Creates a new file at exactly `path` (never replacing one), writes `data` and flushes it
// to disk. On failure nothing is left behind; 0 or an errno (EEXIST when taken).
int write_new_file(const std::filesystem::path& path, std::string_view data);

// "20261215T020304Z" for the current time in UTC.
std::string utc_timestamp_compact();

}  // namespace kelvra
