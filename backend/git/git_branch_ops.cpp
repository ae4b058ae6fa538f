/*
 * Switches branches, merges, rebases and cherry-picks in a repository, and offers these as queued
 * commands. Each command opens the repository, takes its turn on it and hands over to one
 * operation, which runs Git step by step and stops at the first step that fails. Unusable
 * arguments are thrown as CommandError, while a Git step that reports failure comes back as an
 * OperationResult. Merge and rebase return to the starting branch after success; checkout and
 * cherry-pick stay on the target.
 */
#include "git/git_branch_ops.h"

#include <algorithm>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_args.h"
#include "git/git_queries.h"

namespace kelvra {
namespace {

// Git's editor is `true`: a merge that would ask for its message (GIT_MERGE_AUTOEDIT) takes
// the prepared one instead of waiting on an editor the app cannot show.
OperationResult run(const GitRepo& repo, const std::vector<std::string>& args) {
  RunOptions options;
  options.env = {"GIT_EDITOR=true"};
  return operation_result_from_output(run_git_output(repo.dir, args, options));
}

// Switches to `target` unless it is current, runs `args`, and switches back when they
// succeeded and a switch was made. A failed switch is the result; nothing else runs.
OperationResult on_branch(const GitRepo& repo, const std::string& target,
                          const std::vector<std::string>& args) {
  const auto current = current_branch_name(repo.dir);
  // Thrown before anything has run, since there would be no name to compare with or return to.
  if (!current) throw CommandError("Could not determine current branch");
  // On main with target topic, Git runs switch topic, the operation, then switch main; with target
  // main it runs the operation alone.
  const bool switched = *current != target;
  if (switched) {
    OperationResult sw = run(repo, {"switch", "--", target});
    if (!sw.success) return sw;
  }
  OperationResult result = run(repo, args);
  // After a failure the target stays checked out, so a merge or rebase stopped by conflicts can be
  // resolved where it stands.
  if (result.success && switched) {
    // With a detached HEAD the former name is a short hash, which switch refuses without
    // --detach; the repository then stays on `target`, like any failed switch back.
    try {
      // The outcome of switching back is dropped, whether returned or thrown: the caller gets the
      // result of the operation itself.
      run(repo, {"switch", "--", *current});
    } catch (const CommandError&) {
    }
  }
  return result;
}

}  // namespace

std::string checkout_branch_name(const std::string& branch_name) {
  std::string name = trim_unicode(branch_name);
  // Tested after trimming, so " -f" is refused like "-f". Apart from NUL, control characters
  // inside the name are let through here, unlike in validate_git_arg.
  if (name.empty() || name.find('\0') != std::string::npos || name.front() == '-') {
    throw CommandError("Invalid branch name");
  }
  return name;
}

OperationResult checkout_branch(const GitRepo& repo, const std::string& name, bool is_remote) {
  // With --track, Git creates a local branch that follows the remote one: origin/topic gives
  // topic. The name is not checked here, so callers pass it through checkout_branch_name first.
  if (is_remote) return run(repo, {"switch", "--track", "--", name});
  return run(repo, {"switch", "--", name});
}

OperationResult merge_branch(const GitRepo& repo, const std::string& from_branch,
                             const std::string& to_branch) {
  // Both names are checked before Git runs, so a bad second name leaves the checkout as it was.
  const std::string from = validate_git_arg(from_branch, "from branch");
  const std::string to = validate_git_arg(to_branch, "to branch");
  // The receiving branch is the one switched to; `from` is only read.
  return on_branch(repo, to, {"merge", "--", from});
}

OperationResult rebase_branch(const GitRepo& repo, const std::string& upstream_branch,
                              const std::string& branch_to_rebase) {
  const std::string upstream = validate_git_arg(upstream_branch, "upstream branch");
  const std::string target = validate_git_arg(branch_to_rebase, "target branch");
  // The roles differ from a merge: the branch switched to is the one rewritten, on top of
  // `upstream`.
  return on_branch(repo, target, {"rebase", "--", upstream});
}

OperationResult cherry_pick(const GitRepo& repo, const std::string& commit_hash,
                            const std::string& target_branch) {
  const std::string hash = validate_git_arg(commit_hash, "commit hash");
  const std::string target = validate_git_arg(target_branch, "target branch");
  // Accepts only a plain hash of 7 or more hex digits: "abc1234" passes, while "abc123" is too
  // short and "HEAD~1" is not hex. The length has no upper bound here.
  const bool hex = std::all_of(hash.begin(), hash.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (!hex || hash.size() < 7) throw CommandError("Invalid commit hash");

  // The full refs/heads/ path matches local branches only. Without this test, switch could create
  // a local branch from a remote one of the same name.
  if (!run_git_output(repo.dir, {"rev-parse", "--verify", "refs/heads/" + target}).success) {
    return {false, "", "Target branch '" + target + "' was not found locally."};
  }
  // Runs even when the target is already current, and nothing switches back afterwards.
  OperationResult sw = run(repo, {"switch", "--", target});
  if (!sw.success) return sw;
  OperationResult result = run(repo, {"cherry-pick", "--", hash});
  // A success without output gets a text of its own, e.g. "Cherry-picked abc1234 into main."; the
  // length check above guarantees the 7 characters.
  if (result.success && result.out.empty() && result.err.empty()) {
    result.out = "Cherry-picked " + hash.substr(0, 7) + " into " + target + ".";
  }
  return result;
}

namespace {

// The members are tied to their argument keys, such as "rootPath", in git_branch_commands, so a
// new member needs an entry there too.
struct CheckoutArgs {
  std::string root_path;
  std::string branch_name;
  bool is_remote = false;
};

struct MergeArgs {
  std::string root_path;
  std::string from_branch;
  std::string to_branch;
};

struct RebaseArgs {
  std::string root_path;
  std::string upstream_branch;
  std::string branch_to_rebase;
};

struct CherryPickArgs {
  std::string root_path;
  std::string commit_hash;
  std::string target_branch;
};

}  // namespace

// Lists the four operations with their argument keys; the handlers only prepare the repository and
// pass the arguments on.
CommandGroup git_branch_commands() {
  constexpr auto Queued = CommandThread::Queued;
  return {{
      command<CheckoutArgs>(
          {"git_lens_checkout_branch", Queued, "OperationResult"},
          {{"rootPath", &CheckoutArgs::root_path},
           {"branchName", &CheckoutArgs::branch_name},
           {"isRemote", &CheckoutArgs::is_remote}},
          [](const CommandContext& ctx, TaskControl& task, const CheckoutArgs& a) {
            // The name is checked before the folder is looked at.
            const std::string name = checkout_branch_name(a.branch_name);
            const GitRepo repo = open_git_repo(a.root_path);
            // Named so that it lives until the handler returns; an unnamed result would be
            // destroyed before Git runs.
            const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
            return checkout_branch(repo, name, a.is_remote);
          }),
      command<MergeArgs>({"git_lens_merge_branch", Queued, "OperationResult"},
                         {{"rootPath", &MergeArgs::root_path},
                          {"fromBranch", &MergeArgs::from_branch},
                          {"toBranch", &MergeArgs::to_branch}},
                         [](const CommandContext& ctx, TaskControl& task, const MergeArgs& a) {
                           // The branch names are checked inside merge_branch, so only after the
                           // repository is open and the turn taken; the rebase and cherry-pick
                           // handlers keep the same order.
                           const GitRepo repo = open_git_repo(a.root_path);
                           const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                           return merge_branch(repo, a.from_branch, a.to_branch);
                         }),
      command<RebaseArgs>({"git_lens_rebase_branch", Queued, "OperationResult"},
                          {{"rootPath", &RebaseArgs::root_path},
                           {"upstreamBranch", &RebaseArgs::upstream_branch},
                           {"branchToRebase", &RebaseArgs::branch_to_rebase}},
                          [](const CommandContext& ctx, TaskControl& task, const RebaseArgs& a) {
                            const GitRepo repo = open_git_repo(a.root_path);
                            const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                            return rebase_branch(repo, a.upstream_branch, a.branch_to_rebase);
                          }),
      command<CherryPickArgs>(
          {"git_lens_cherry_pick", Queued, "OperationResult"},
          {{"rootPath", &CherryPickArgs::root_path},
           {"commitHash", &CherryPickArgs::commit_hash},
           {"targetBranch", &CherryPickArgs::target_branch}},
          [](const CommandContext& ctx, TaskControl& task, const CherryPickArgs& a) {
            const GitRepo repo = open_git_repo(a.root_path);
            const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
            // The turn covers the branch lookup, the switch and the pick together, since all three
            // run inside this call.
            return cherry_pick(repo, a.commit_hash, a.target_branch);
          }),
  }};
}

}  // namespace kelvra
