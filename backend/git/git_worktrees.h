#pragma once
// The worktrees of a repository: listing them (Git's porcelain listing, NUL-separated so any
// folder name comes back exactly) and finding or creating the worktree of a branch beside
// the repository.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "common/json.h"
#include "git/git_repo.h"

namespace kelvra {

struct GitLensWorktree {
  std::string path;                   // exactly as Git prints it
  std::optional<std::string> branch;  // cleaned; none when detached or bare
  std::optional<std::string> head;    // first 7 characters of HEAD's hash
  bool is_current = false;            // the folder, canonical, is the reference directory
  bool is_bare = false;
  bool is_detached = false;
};
void to_json(Json& j, const GitLensWorktree& w);

// Parses `git worktree list --porcelain -z` output. `reference_dir` is canonical; an entry
// is current when its path, canonicalised, equals it.
std::vector<GitLensWorktree> parse_worktrees_z(std::string_view out,
                                               const std::string& reference_dir);

// Lists the worktrees of the repository that holds `reference_dir` (run there; canonicalised
// when possible, else used as given). Throws CommandError with Git's text or "Failed to list
// worktrees".
std::vector<GitLensWorktree> list_git_worktrees(const std::string& reference_dir);

// The folder-name part made of a branch name: ASCII letters and digits, "-", "_" and "."
// stay, every other character becomes "-", hyphens are trimmed from both ends, and an
// empty result is "branch".
std::string worktree_slug(std::string_view local_name);

// The local name a branch gets in a worktree: for a remote branch the part after the first
// "/" (a name without one is used whole), for a local branch the name itself.
std::string worktree_local_name(const std::string& name, bool is_remote);

// Returns the worktree of `branch_name` (by its name, or by its local name), creating it
// beside the repository (`<parent>/<repo name>-<slug>`, then `-2`, `-3` ... while something
// is in the way, a link that leads nowhere included) when there is none; a remote branch
// gets a local tracking branch. Errors: "Invalid branch name" (also for a remote branch
// whose local name would be refused), "Branch 'NAME' was not found." (a name that is no
// existing branch, such as a revision), Git's text or "Failed to create worktree", "Cannot
// determine worktree parent directory", "Created worktree was not found", or the listing's
// errors.
GitLensWorktree ensure_worktree(const GitRepo& repo, const std::string& branch_name,
                                bool is_remote);

// git_lens_worktrees, list_git_worktrees, git_lens_ensure_worktree and GitLensWorktree.
CommandGroup git_worktree_commands();

}  // namespace kelvra
