#pragma once
// The five state documents and the file operations on them. The backend treats every
// document as opaque text; only the page parses it.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

struct StorageDocument {
  const char* type;  // storage type name, as clear_storage and keep_storage_copy accept it
  const char* file;  // file name inside the data directory
};

// In the fixed order workspaces, terminals, history, settings, activity.
const std::array<StorageDocument, 5>& storage_documents();

// The document of an exact, case-sensitive type name; null for any other value.
const StorageDocument* find_storage_document(std::string_view type);

// The whole file as UTF-8 text; "" when it does not exist. Any other failure (including a
// directory in the file's place and content that is not valid UTF-8) throws CommandError
// with the error's text.
std::string read_storage_file(const std::filesystem::path& path);

// Size in kilobytes (bytes / 1024); 0 when missing, unreadable or not a regular file.
double storage_file_kb(const std::filesystem::path& path);

// Deletes the file if it exists; any other failure throws CommandError.
void remove_storage_file(const std::filesystem::path& path);

// Copies the file beside itself as `<name>.corrupt-<UTC timestamp>` (with "-1", "-2" ...
// appended when that name is taken) and returns the copy's path; nothing when the file
// does not exist. Failures throw CommandError.
std::optional<std::filesystem::path> keep_storage_file_copy(const std::filesystem::path& path);

// Writes `bytes` (the file's content, already read) beside `path` under the same kind of
// unique name, and returns the copy's path. Failures throw CommandError.
std::filesystem::path keep_storage_bytes_copy(const std::filesystem::path& path,
                                              std::string_view bytes);

}  // namespace kelvra
