#pragma once
// Reading project files for display, and counting their lines without loading them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvra {

// The largest file shown in the page; anything bigger is refused rather than loaded.
inline constexpr std::uint64_t kPreviewLimit = 8ull * 1024 * 1024;

// The text refusing a file over kPreviewLimit.
extern const char* const kFileTooLargeText;

// Reads a whole file and decodes it as UTF-8 with invalid sequences replaced by U+FFFD.
// Throws CommandError with the system's text when it cannot be read, or
// kFileTooLargeText when it is larger than kPreviewLimit.
std::string read_file_lossy(const std::string& path);

// Git looks for a NUL byte in this many leading bytes to tell a binary file from text.
inline constexpr std::size_t kBinaryProbeBytes = 8000;

// The lines Git counts as added for a new file at `path` (the additions of an untracked
// file), without following it anywhere:
// - a symbolic link: the lines of its target text (one for any ordinary target);
// - a binary file (a NUL byte among the first kBinaryProbeBytes bytes): 0;
// - a file larger than kPreviewLimit: 0, and it is not read. Its diff cannot be shown
//   either, and a status must stay quick with a log or data file of gigabytes in the
//   project; Git itself treats very large files as binary too;
// - other regular files: their lines (a last line without a line break counts; an empty
//   file has none), read in pieces, saturating at 4294967295.
// Nothing for anything else (a FIFO, a device, a folder) or when it cannot be read.
std::optional<std::uint32_t> count_new_file_lines(const std::string& path);

}  // namespace kelvra
