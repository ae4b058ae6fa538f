#pragma once
// Merge-conflict resolution: the conflicted files, the three index stages and the
// work-tree text of one file, taking one whole side, writing a resolved text, and the
// commands around the operation that stopped (which one, completing it, aborting it).
//
// Git names conflicted paths relative to the repository root, so every path here is taken
// relative to that root, also when the project folder is a subfolder of the repository;
// Git runs in the root. A path is refused before anything is read, written or staged when
// it leaves the root (absolute, "..", a link out of it: "Path is outside the project
// root"; a NUL or a path naming the root itself: "Invalid path"), or when it is not a
// conflicted file now ("File is not conflicted"). Paths reach Git literally
// (--literal-pathspecs and after "--"): "*.txt" or ":/" name a file of that name, never a
// pattern. The work-tree file is read and replaced without following any link
// (worktree_file.h).
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "common/json.h"
#include "git/git_repo.h"
#include "git/git_runner.h"

namespace kelvra {

struct ConflictStages {
  std::optional<std::string> base;    // stage 1, untrimmed; none when Git has no such stage
  std::optional<std::string> ours;    // stage 2
  std::optional<std::string> theirs;  // stage 3
  std::string merged;                 // the work-tree file, with Git's conflict markers
};
void to_json(Json& j, const ConflictStages& s);

// The unmerged paths (relative to the repository root), in Git's order, exactly as named
// (NUL-separated output). Git's exit status is not looked at: a Git that prints nothing
// gives an empty list. Throws CommandError when Git cannot start.
std::vector<std::string> conflicted_files(const GitRepo& repo);

// The largest stage or work-tree text that file_stages returns; a file above it can still
// be settled by taking one side.
inline constexpr std::size_t kConflictTextLimit = 8u * 1024 * 1024;

// The text refusing a file above kConflictTextLimit.
inline constexpr const char* kConflictTooLargeText =
    "File is too large to resolve in the editor (larger than 8 MiB)";

// The stages Git holds for the conflicted `file_path` (some of 1, 2, 3); empty when it is
// not conflicted.
std::vector<int> unmerged_stages(const GitRepo& repo, const std::string& file_path);

// The three stages of `file_path` and its work-tree text, which must be UTF-8: otherwise
// "Failed to read file from disk: " and the reason. kConflictTooLargeText when a stage or
// the work-tree file is larger than kConflictTextLimit.
ConflictStages file_stages(const GitRepo& repo, const std::string& file_path);

// Takes stage 2 (ours) or 3 (theirs) of the whole file and stages it. When the chosen side
// deleted the file (Git holds no such stage: a modify/delete conflict), taking it deletes
// the file (`git rm`). Errors: "Stage must be 2 (ours) or 3 (theirs)" (before any Git
// runs), the path errors above, "Failed to checkout version: ", "Failed to run git add: "
// or "Failed to remove file: " with Git's text, a start error.
void accept_version(const GitRepo& repo, const std::string& file_path, int stage);

// Replaces the file's text with `content` (never through a link, only a regular file; see
// worktree_file.h) and stages it. Errors: the path errors above, "Failed to write resolved
// file: " with the reason, "Failed to run git add: " with Git's text, a start error.
void resolve_conflict(const GitRepo& repo, const std::string& file_path,
                      const std::string& content);

// The commands above, git_lens_commit_merge, git_lens_operation and
// git_lens_abort_operation (git_operation.h), and ConflictStages.
CommandGroup git_conflict_commands();

}  // namespace kelvra
