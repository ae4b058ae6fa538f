#pragma once
// The five state documents and the file operations on them. The backend treats every
// document as opaque text; only the page parses it.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvra {

struct StorageDocument {
  const char* type;  // storage type name, as clear_storage and keep_storage_copy accept it
  const char* file;  // file name inside the data directory
};

// The most a document may hold: 64 MiB, far more than any real state of the page (the
// terminals document with every terminal's saved screen text is the largest, a few MiB).
// A larger document is refused like a damaged one: its load fails (the page starts with
// defaults), a save of one fails, and a larger file in a document's place is kept aside,
// never read, by the next save.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;

// "Document larger than 64 MiB": the error of a load or save past kMaxDocumentBytes.
extern const char* const kDocumentTooLargeText;

// In the fixed order workspaces, terminals, history, settings, activity.
const std::array<StorageDocument, 5>& storage_documents();

// The document of an exact, case-sensitive type name; null for any other value.
const StorageDocument* find_storage_document(std::string_view type);

// The whole file as UTF-8 text; "" when it does not exist. Any other failure (including a
// directory in the file's place and content that is not valid UTF-8) throws CommandError
// with the error's text; a FIFO, socket or device in the file's place (or a link to one)
// is never opened for a blocking read or read at all: "Not a regular file"; a file past
// kMaxDocumentBytes is not read: kDocumentTooLargeText. Removes stale temporary files of
// interrupted saves from the folder first (once per process).
std::string read_storage_file(const std::filesystem::path& path);

// Size in kilobytes (bytes / 1024); 0 when missing, unreadable or not a regular file.
// Never waits on a FIFO or device.
double storage_file_kb(const std::filesystem::path& path);

// Deletes the file if it exists; any other failure throws CommandError. Removes stale
// temporary files of interrupted saves from the folder first (once per process).
void remove_storage_file(const std::filesystem::path& path);

// Copies the file beside itself as `<name>.corrupt-<UTC timestamp>` (with "-1", "-2" ...
// appended when that name is taken) and returns the copy's path; nothing when the file
// does not exist. A file past kMaxDocumentBytes is not read and copied but given that name
// as a second one (keep_storage_node_aside): saves replace a document by renaming, so the
// kept name goes on holding this content. Failures throw CommandError.
std::optional<std::filesystem::path> keep_storage_file_copy(const std::filesystem::path& path);

// Writes `bytes` (the file's content, already read) beside `path` under the same kind of
// unique name, and returns the copy's path. Failures throw CommandError.
std::filesystem::path keep_storage_bytes_copy(const std::filesystem::path& path,
                                              std::string_view bytes);

// Gives whatever is at `path` (a FIFO, socket, device, a symbolic link to one or in a loop,
// a file too large to read) a second name of the same kind beside it, without opening it,
// so that replacing `path` keeps it aside; a directory, which cannot have a second name, is
// moved to that name instead. Returns that name; nothing when the file system refuses (no
// hard links there).
std::optional<std::filesystem::path> keep_storage_node_aside(const std::filesystem::path& path);

}  // namespace kelvra
