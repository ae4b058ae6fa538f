#pragma once
// Reading project files for display, and counting their lines without loading them.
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

// The number of lines of a regular file (a last line without a line break counts; an
// empty file has none), read in pieces. Nothing when it cannot be read or is not a regular
// file (a link to a device or a pipe is never read). Saturates at 4294967295.
std::optional<std::uint32_t> count_file_lines(const std::string& path);

}  // namespace kelvra
