#pragma once
// The Git operation a repository is in the middle of (a merge, a rebase or a cherry-pick
// that stopped on conflicts): which one, completing it once its conflicts are resolved,
// and aborting it.
#include <optional>
#include <string>

#include "git/git_repo.h"
#include "git/git_runner.h"

namespace kelvra {

// "rebase", "merge", "cherry-pick", or nothing, from the state files Git keeps in the work
// tree's Git folder (a rebase that stops on a merge commit also has MERGE_HEAD; it is a
// rebase). A `git am` in progress is none of them.
std::optional<std::string> operation_in_progress(const GitRepo& repo);

// Completes what is in progress: a merge with `commit --no-edit` (Git's prepared message),
// a rebase with `rebase --continue`, a cherry-pick with `cherry-pick --continue`, neither
// opening an editor; with nothing in progress, `commit --no-edit` (whose refusal is then
// the result). Git's outcome is the result.
OperationResult complete_operation(const GitRepo& repo);

// `merge --abort`, `rebase --abort` or `cherry-pick --abort` for what is in progress; Git's
// outcome is the result. Throws CommandError "Nothing to abort" when nothing is.
OperationResult abort_operation(const GitRepo& repo);

}  // namespace kelvra
