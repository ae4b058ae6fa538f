/*
 * Holds the table of state documents and reads, measures, deletes and sets aside the files behind
 * it. Content that could be read is kept through keep_storage_bytes_copy, which writes a new file
 * unless an identical copy exists; what cannot or must not be read is kept through
 * keep_storage_node_aside, which only works on names. Both draw their names from kept_copy_name
 * and move to the next suffix when one is taken, so an earlier copy is not overwritten.
 */
#include "storage/storage_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/errors.h"
#include "storage/document_save.h"
#include "storage/file_io.h"
#include "storage/text_checks.h"

namespace kelvra {

const char* const kDocumentTooLargeText = "Document larger than 64 MiB";

// The count is part of the return type, so a new document means changing it here and in the
// header. No type may be called "all", which clear_storage takes to mean every document.
const std::array<StorageDocument, 5>& storage_documents() {
  static const std::array<StorageDocument, 5> docs = {{
      {"workspaces", "workspaces.json"},
      {"terminals", "terminals.json"},
      {"history", "history.json"},
      {"settings", "settings.json"},
      {"activity", "activity.json"},
  }};
  return docs;
}

// The pointer leads into the static table and stays valid until the process exits.
const StorageDocument* find_storage_document(std::string_view type) {
  for (const StorageDocument& doc : storage_documents()) {
    if (type == doc.type) return &doc;
  }
  return nullptr;
}

std::string read_storage_file(const std::filesystem::path& path) {
  remove_stale_save_files(path.parent_path());
  std::string text;
  if (const int err = read_file(path, text, kMaxDocumentBytes); err != 0) {
    // A first start has no documents yet, so the caller sees the same "" as for an empty file.
    if (err == ENOENT) return {};
    if (err == EFBIG) throw CommandError(kDocumentTooLargeText);
    throw_file_error(err);
  }
  if (!is_valid_utf8(text)) throw CommandError("stream did not contain valid UTF-8");
  return text;
}

double storage_file_kb(const std::filesystem::path& path) {
  UniqueFd fd;
  if (open_regular_file(path, fd) != 0) return 0;
  struct stat st {};
  // Measured on the opened descriptor, so the size belongs to the very file found to be regular:
  // 1536 bytes give 1.5.
  if (fstat(fd.get(), &st) != 0) return 0;
  return static_cast<double>(st.st_size) / 1024.0;
}

void remove_storage_file(const std::filesystem::path& path) {
  remove_stale_save_files(path.parent_path());
  // Deleting twice is fine, as ENOENT is ignored. unlink removes a symbolic link itself, not its
  // target.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw_os_error(errno);
}

std::optional<std::filesystem::path> keep_storage_file_copy(const std::filesystem::path& path) {
  std::string bytes;
  if (const int err = read_file(path, bytes, kMaxDocumentBytes); err != 0) {
    if (err == ENOENT) return std::nullopt;
    if (err != EFBIG) throw_file_error(err);
    // Only EFBIG gets here. Linking a second name costs no reading, whatever the file's size.
    if (auto kept = keep_storage_node_aside(path)) return kept;
    throw CommandError(kDocumentTooLargeText);
  }
  return keep_storage_bytes_copy(path, bytes);
}

namespace {

// `<file name>.corrupt-<UTC timestamp>`, with "-1", "-2" ... appended when `attempt` > 0.
std::filesystem::path kept_copy_name(const std::filesystem::path& path, const std::string& stamp,
                                     unsigned attempt) {
  // For settings.json, attempt 2 gives "settings.json.corrupt-20261215T020304Z-2".
  const std::string base = path.filename().string() + ".corrupt-" + stamp;
  std::filesystem::path copy = path;
  copy.replace_filename(attempt == 0 ? base : base + "-" + std::to_string(attempt));
  return copy;
}

// An earlier kept copy of the same document with exactly these bytes, if there is one, so
// that a document rejected at every start is kept once, not once per start.
std::optional<std::filesystem::path> identical_copy(const std::filesystem::path& path,
                                                    std::string_view bytes) {
  // The prefix stops before the timestamp, so copies from any earlier time are compared.
  const std::string prefix = path.filename().string() + ".corrupt-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::error_code size_ec;
    // Comparing sizes first means that only files of equal length are read.
    if (!entry.is_regular_file(size_ec) || entry.file_size(size_ec) != bytes.size()) continue;
    std::string existing;
    if (read_file(entry.path(), existing) == 0 && existing == bytes) return entry.path();
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path keep_storage_bytes_copy(const std::filesystem::path& path,
                                              std::string_view bytes) {
  // The returned path may therefore carry an older timestamp than now.
  if (auto existing = identical_copy(path, bytes)) return *existing;
  const std::string stamp = utc_timestamp_compact();
  for (unsigned n = 0;; ++n) {
    const std::filesystem::path copy = kept_copy_name(path, stamp, n);
    const int err = write_new_file(copy, bytes);
    if (err == 0) return copy;
    // Copies made within one second share a stamp and differ by suffix. Attempts 0 to 1000 are
    // tried; after that, EEXIST is thrown like any other error.
    if (err != EEXIST || n >= 1000) throw_os_error(err);
  }
}

std::optional<std::filesystem::path> keep_storage_node_aside(const std::filesystem::path& path) {
  const std::string stamp = utc_timestamp_compact();
  for (unsigned n = 0; n <= 1000; ++n) {
    const std::filesystem::path copy = kept_copy_name(path, stamp, n);
    // A hard link never replaces an existing name and links a symbolic link itself, not
    // its target; the caller's replacement of `path` then leaves the node under `copy`.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), 0) == 0) return copy;
    // A directory has no hard links: it moves, again never over an existing name.
    if (errno == EPERM &&
        ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0) {
      return copy;
    }
    // errno comes from the last call made: linkat, or renameat2 if linkat gave EPERM. Only a taken
    // name is worth another suffix.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kelvra
