#include "git/git_operation.h"

#include <sys/stat.h>

#include "common/errors.h"

namespace kelvra {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Git runs with its editor set to `true`, which accepts the prepared message as it is:
// GIT_EDITOR comes before core.editor, VISUAL and EDITOR, so the user's own editor setting
// cannot open a window or wait on a terminal the app does not have.
OperationResult run_without_editor(const GitRepo& repo, const std::vector<std::string>& args) {
  RunOptions options;
  options.env = {"GIT_EDITOR=true"};
  return operation_result_from_output(run_git_output(repo.root, args, options));
}

}  // namespace

std::optional<std::string> operation_in_progress(const GitRepo& repo) {
  const auto dir = git_dir_of(repo);
  if (!dir) return std::nullopt;
  if (exists(*dir + "/rebase-merge") ||
      (exists(*dir + "/rebase-apply") && !exists(*dir + "/rebase-apply/applying"))) {
    return "rebase";
  }
  if (exists(*dir + "/MERGE_HEAD")) return "merge";
  if (exists(*dir + "/CHERRY_PICK_HEAD")) return "cherry-pick";
  return std::nullopt;
}

OperationResult complete_operation(const GitRepo& repo) {
  const auto op = operation_in_progress(repo);
  if (op == "rebase") return run_without_editor(repo, {"rebase", "--continue"});
  if (op == "cherry-pick") return run_without_editor(repo, {"cherry-pick", "--continue"});
  return run_without_editor(repo, {"commit", "--no-edit"});
}

OperationResult abort_operation(const GitRepo& repo) {
  const auto op = operation_in_progress(repo);
  if (!op) throw CommandError("Nothing to abort");
  return operation_result_from_output(run_git_output(repo.root, {*op, "--abort"}));
}

}  // namespace kelvra
