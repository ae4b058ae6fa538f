#pragma once
// Merge-conflict resolution: the conflicted files, the three index stages and the
// work-tree text of one file, taking one whole side, writing a resolved text, and the
// commit that completes the merge.
//
// Git names conflicted paths relative to the repository root, so every path here is taken
// relative to that root, also when the project folder is a subfolder of the repository;
// Git runs in the root, and a path that leaves the root (absolute, "..", a link out of it)
// is refused with "Path is outside the project root" ("Invalid path" for a NUL) before
// anything is read, written or staged.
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

// The three stages of `file_path` and its work-tree text, which must be UTF-8: otherwise
// "Failed to read file from disk: " and the reason.
ConflictStages file_stages(const GitRepo& repo, const std::string& file_path);

// Takes stage 2 (ours) or 3 (theirs) of the whole file and stages it. Errors: "Stage must be
// 2 (ours) or 3 (theirs)" (before any Git runs), "Failed to checkout version: " or "Failed
// to run git add: " with Git's text, a start error.
void accept_version(const GitRepo& repo, const std::string& file_path, int stage);

// Writes `content` to the file and stages it. Errors: "Failed to write resolved file: " with
// the system's text, "Failed to run git add: " with Git's text, a start error.
void resolve_conflict(const GitRepo& repo, const std::string& file_path,
                      const std::string& content);

// `commit --no-edit`: Git's prepared message completes the merge. Git's outcome is the
// result.
OperationResult commit_merge(const GitRepo& repo);

// The five commands above and ConflictStages.
CommandGroup git_conflict_commands();

}  // namespace kelvra
