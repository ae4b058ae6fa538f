#pragma once
// Crash-safe replacement of one state document.
#include <filesystem>
#include <string_view>

namespace kelvra {

// Refuses `data` past kMaxDocumentBytes with kDocumentTooLargeText (storage_files.h),
// changing nothing. Otherwise creates `dir` (mode 0777 before the umask, parents
// included), then replaces `dir/file_name` with `data` atomically: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary file is
// renamed over the document, so a crash leaves either the old or the new text, never a
// truncated one. When the document is a symbolic link to a regular file, that file is
// replaced and the link stays.
//
// Before the replacement, a current document that is non-empty and not valid JSON is
// kept beside it as `<file_name>.corrupt-<UTC timestamp>`; so is, without being read, a
// document past kMaxDocumentBytes, and whatever else is in the document's place: a FIFO,
// socket, device or directory, or a symbolic link to one or in a loop (the node itself,
// which is never opened for a blocking read or read at all), so that no such thing makes
// every save fail. A document this process wrote itself and that has not changed since is
// not re-read (the terminals document is rewritten every few seconds and can be large).
//
// Failures throw CommandError with the system's error text; the document is then left as
// it was and no temporary file remains.
void save_storage_document(const std::filesystem::path& dir, std::string_view file_name,
                           std::string_view data);

// Removes from `dir` the temporary files of saves that never finished because their
// process died (killed between creating the file and renaming it). The writer's pid is
// part of each temporary file's name; files of running processes (another instance
// saving at this moment) and of this process stay. Does the work once per folder and
// process: later calls return at once, and only a process that has died since could have
// left new ones.
void remove_stale_save_files(const std::filesystem::path& dir);

// Forgets what this process wrote to `path` (after the file was deleted).
void forget_storage_write(const std::filesystem::path& path);

}  // namespace kelvra
