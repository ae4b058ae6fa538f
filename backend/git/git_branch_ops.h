#pragma once
// Branch operations of the Git Lens that run locally: switching branch, merging, rebasing
// and cherry-picking. Each runs its Git command lines one after another in the project
// directory and returns Git's own outcome as an OperationResult; a bad value or a missing
// repository is an error. Merge and rebase switch back to the branch the user was on when
// they succeed; a failure leaves the repository where Git left it (conflicts included),
// for the conflict resolution to take over. Branch names and hashes reach Git after "--",
// so that none can be read as an option. The callers hold the repository's turn
// (git_repo.h) for the whole sequence.
#include <string>

#include "app/command.h"
#include "git/git_repo.h"
#include "git/git_runner.h"

namespace kelvra {

// Checks a branch name for switching: the trimmed name, or "Invalid branch name" when it is
// empty, holds a NUL or starts with "-".
std::string checkout_branch_name(const std::string& branch_name);

// `switch --track NAME` for a remote branch (a local branch of the same short name is
// created), else `switch NAME`. `name` has passed checkout_branch_name.
OperationResult checkout_branch(const GitRepo& repo, const std::string& name, bool is_remote);

// Switches to `to_branch` when it is not current, merges `from_branch`, and on success
// switches back. Errors: "Invalid from branch", "Invalid to branch", "Could not determine
// current branch", a start error.
OperationResult merge_branch(const GitRepo& repo, const std::string& from_branch,
                             const std::string& to_branch);

// As merge_branch with `rebase UPSTREAM` on `branch_to_rebase`. Errors: "Invalid upstream
// branch", "Invalid target branch", "Could not determine current branch", a start error.
OperationResult rebase_branch(const GitRepo& repo, const std::string& upstream_branch,
                              const std::string& branch_to_rebase);

// Switches to the local branch `target_branch` and cherry-picks `commit_hash` there; the
// repository stays on the target. Errors: "Invalid commit hash" (also for anything but 7 or
// more hexadecimal digits), "Invalid target branch", a start error. A target that is not a
// local branch is a failed result "Target branch 'NAME' was not found locally.".
OperationResult cherry_pick(const GitRepo& repo, const std::string& commit_hash,
                            const std::string& target_branch);

// git_lens_checkout_branch, git_lens_merge_branch, git_lens_rebase_branch,
// git_lens_cherry_pick.
CommandGroup git_branch_commands();

}  // namespace kelvra
