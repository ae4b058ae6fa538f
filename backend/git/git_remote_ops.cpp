#include "git/git_remote_ops.h"

#include <cstdlib>

#include "app/task_output.h"

namespace kelvra {

std::vector<std::string> no_prompt_env(const std::optional<std::string>& ssh_command_env,
                                       bool git_ssh_env,
                                       const std::optional<std::string>& ssh_command_config) {
  std::vector<std::string> env = {"GIT_TERMINAL_PROMPT=0"};
  constexpr const char* kBatch = " -o BatchMode=yes";
  if (ssh_command_env && !ssh_command_env->empty()) {
    env.push_back("GIT_SSH_COMMAND=" + *ssh_command_env + kBatch);
  } else if (!git_ssh_env) {
    const std::string base =
        ssh_command_config && !ssh_command_config->empty() ? *ssh_command_config : "ssh";
    env.push_back("GIT_SSH_COMMAND=" + base + kBatch);
  }
  return env;
}

std::vector<std::string> no_prompt_env(const GitRepo& repo) {
  const char* command = std::getenv("GIT_SSH_COMMAND");
  const char* program = std::getenv("GIT_SSH");
  std::optional<std::string> from_env;
  if (command != nullptr) from_env = command;
  const bool has_program = program != nullptr && *program != '\0';
  // Only needed when the environment does not already decide.
  std::optional<std::string> from_config;
  if ((!from_env || from_env->empty()) && !has_program) {
    from_config = git_text(repo.dir, {"config", "core.sshCommand"});
  }
  return no_prompt_env(from_env, has_program, from_config);
}

OperationResult run_remote_operation(const GitRepo& repo, const std::vector<std::string>& args,
                                     RunOptions options) {
  options.env = no_prompt_env(repo);
  return operation_result_from_output(run_git_output(repo.dir, args, options));
}

namespace {

struct RootArgs {
  std::string root_path;
};

CommandSpec remote_row(const char* name, std::vector<std::string> args) {
  return command<RootArgs>(
      {name, CommandThread::Task, "OperationResult", kOutputChunk},
      {{"rootPath", &RootArgs::root_path}},
      [args = std::move(args)](const CommandContext& ctx, TaskControl& task, const RootArgs& a) {
        const GitRepo repo = open_git_repo(a.root_path);
        const auto turn = git_repo_queue(ctx).wait_turn(repo.root, &task.cancel_token());
        return run_remote_operation(repo, args, report_output(task));
      });
}

}  // namespace

CommandGroup git_remote_commands() {
  return {{
      remote_row("git_lens_fetch", {"fetch", "--all", "--prune"}),
      remote_row("git_lens_pull", {"pull", "--no-rebase"}),
      remote_row("git_lens_push", {"push"}),
  }};
}

}  // namespace kelvra
