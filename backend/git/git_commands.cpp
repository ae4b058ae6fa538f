/*
 * Offers the commands that prepare a worktree, plus the two record shapes shared with other
 * subsystems. Each handler opens the repository afresh from the root path it is given, so nothing
 * is kept between calls. The two file commands run without waiting, while the branch command first
 * waits for the repository's turn.
 */
#include "git/git_commands.h"

#include "common/errors.h"
#include "git/git_repo.h"
#include "git/git_worktree_files.h"

namespace kelvra {
namespace {

struct RootArgs {
  std::string root_path;
};

struct BranchArgs {
  std::string root_path;
  std::string branch_name;
};

struct CopyArgs {
  std::string root_path;
  std::string worktree_path;
  // Kept as raw JSON so that path_list checks the shape and words the error.
  Json paths;
};

// `paths` arrives as any JSON value: a list of texts is the only one accepted.
std::vector<std::string> path_list(const Json& paths) {
  if (!paths.is_array()) throw CommandError("paths must be a list of texts");
  std::vector<std::string> list;
  list.reserve(paths.size());
  for (const auto& p : paths) {
    // One wrong element refuses the whole list, so a copy never starts with part of what was
    // asked.
    if (!p.is_string()) throw CommandError("paths must be a list of texts");
    list.push_back(p.get<std::string>());
  }
  return list;
}

}  // namespace

CommandGroup git_commands() {
  constexpr auto Worker = CommandThread::Worker;
  return {
      {
          // Setting up a worktree for an agent (git_worktree_files.h).
          command<RootArgs>({"git_lens_ignored_files", Worker, "string[]"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const RootArgs& a) {
                              return ignored_files_worth_copying(open_git_repo(a.root_path));
                            }),
          command<CopyArgs>({"git_lens_copy_into_worktree", Worker, "null"},
                            {{"rootPath", &CopyArgs::root_path},
                             {"worktreePath", &CopyArgs::worktree_path},
                             {"paths", &CopyArgs::paths}},
                            [](const CopyArgs& a) {
                              // Checked before the repository is opened, so a malformed list fails
                              // before any file is touched.
                              const auto paths = path_list(a.paths);
                              copy_into_worktree(open_git_repo(a.root_path), a.worktree_path,
                                                 paths);
                            }),
          command<BranchArgs>(
              {"git_lens_ensure_branch", Worker, "boolean"},
              {{"rootPath", &BranchArgs::root_path}, {"branchName", &BranchArgs::branch_name}},
              [](const CommandContext& ctx, const BranchArgs& a) {
                const GitRepo repo = open_git_repo(a.root_path);
                // Held in a local until the handler returns, so that ensure_branch runs within the
                // turn. The repository is opened first because the queue is keyed by its root.
                const auto turn = git_repo_queue(ctx).wait_turn(repo.root);
                return ensure_branch(repo, a.branch_name);
              }),
      },
      {
          // to_json(OperationResult) in git_runner.cpp.
          {"OperationResult", {{"success", "boolean"}, {"stdout", "string"}, {"stderr", "string"}}},
          // The output of a Git operation or an installer as it arrives (app/task_output.h).
          {"OutputChunk", {{"stream", "'stdout'|'stderr'"}, {"text", "string"}}},
      },
  };
}

}  // namespace kelvra
