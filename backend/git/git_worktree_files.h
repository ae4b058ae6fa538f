#pragma once
// Setting up a worktree for an agent: the branch it works on, made from HEAD when it does
// not exist yet, and the files Git ignores (`.env` and the like) that a fresh worktree lacks,
// offered to the user and copied over from the main work tree.
#include <cstddef>
#include <string>
#include <vector>

#include "git/git_repo.h"

namespace kelvra {

// How deep below the repository root an ignored file may lie to be offered (a/b/.env is
// offered, a/b/c/.env is not), how large it may be, and how many are offered at most.
inline constexpr std::size_t kIgnoredFileDepth = 3;
inline constexpr long long kIgnoredFileMaxBytes = 1024 * 1024;
inline constexpr std::size_t kIgnoredFileLimit = 200;

// A copied file may be at most this large; one copy takes at most this many paths.
inline constexpr long long kCopyMaxBytes = 64LL * 1024 * 1024;
inline constexpr std::size_t kCopyMaxPaths = 1000;

// The ignored files of the repository worth copying into a worktree, relative to its root:
// regular files (not reached through a link) at most kIgnoredFileDepth levels deep and at
// most kIgnoredFileMaxBytes large, without build and editor debris (logs, object files,
// swap files ...). A folder Git ignores, or an untracked one holding nothing but ignored
// files, is left out whole (node_modules, build output). Shallow paths first, then by name;
// at most kIgnoredFileLimit.
std::vector<std::string> ignored_files_worth_copying(const GitRepo& repo);

// Copies `paths` (relative to the repository root) from the main work tree into
// `worktree_path`, which must be another worktree of the same repository ("Not a worktree
// of this repository"). Every path is checked before anything is copied: the project's
// path rules ("Invalid path", "Path is outside the project root"), no symbolic link on the
// way ("Symbolic links are not followed: <path>"), a regular file ("Only regular files can
// be copied: <path>"), at most kCopyMaxBytes. In the worktree, missing folders are made,
// links are never followed, and a file already there is left as it is. Each file is written
// under a temporary name beside its place and renamed into it, with the source's
// permission bits.
void copy_into_worktree(const GitRepo& repo, const std::string& worktree_path,
                        const std::vector<std::string>& paths);

// Makes the local branch `branch_name` at HEAD when no branch of that name exists, neither
// locally nor as exactly one remote branch of that name (which `git worktree add` then
// tracks by itself). A remote branch's full name ("origin/x") is refused with "origin/x is
// a remote branch: type x to work on it". Returns whether a branch was made. Errors: "Invalid
// branch name" (also for "@"), or Git's text (for a name Git does not accept as a branch name).
bool ensure_branch(const GitRepo& repo, const std::string& branch_name);

}  // namespace kelvra
