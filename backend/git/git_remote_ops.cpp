/*
 * Runs the Git commands that contact a remote and returns their outcome as an OperationResult.
 * Each registered row opens the repository, takes its turn in the repository queue, builds the Git
 * arguments and runs them while output is reported to the task. The run gets an environment
 * without prompts and a stall limit; afterwards its output is cut down to the final progress
 * frames and decoded. The turn comes before the arguments because those of a pull depend on the
 * repository's current branch and configuration.
 */
#include "git/git_remote_ops.h"

#include <cstdlib>
#include <functional>

#include "app/task_output.h"
#include "common/text.h"

namespace kelvra {

std::vector<std::string> no_prompt_env(const std::optional<std::string>& ssh_command_env,
                                       bool git_ssh_env,
                                       const std::optional<std::string>& ssh_command_config) {
  std::vector<std::string> env = {"GIT_TERMINAL_PROMPT=0",
                                  "GIT_ASKPASS=", "SSH_ASKPASS_REQUIRE=never",
                                  "GCM_INTERACTIVE=never"};
  constexpr const char* kBatch = " -o BatchMode=yes";
  // An empty GIT_SSH_COMMAND counts as unset. A value of "ssh -i key" becomes "GIT_SSH_COMMAND=ssh
  // -i key -o BatchMode=yes".
  if (ssh_command_env && !ssh_command_env->empty()) {
    env.push_back("GIT_SSH_COMMAND=" + *ssh_command_env + kBatch);
  } else if (!git_ssh_env) {
    // Reached only without a GIT_SSH program, because Git prefers GIT_SSH_COMMAND and an entry
    // here would displace that program.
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

std::vector<std::string> pull_args(const GitRepo& repo) {
  // With a detached HEAD this probe yields nothing, so no branch.*.rebase key can count below.
  const auto branch = git_text(repo.dir, {"symbolic-ref", "--quiet", "--short", "HEAD"});
  // Section and key names come back in lower case; a branch name keeps its own.
  const auto set = git_text(repo.dir, {"config", "--name-only", "--get-regexp",
                                       R"(^(pull\.rebase|pull\.ff|branch\..*\.rebase)$)"});
  bool chosen = false;
  if (set) {
    std::size_t start = 0;
    while (start <= set->size() && !chosen) {
      auto end = set->find('\n', start);
      if (end == std::string::npos) end = set->size();
      const std::string key = set->substr(start, end - start);
      // The pattern matches the rebase key of every branch, but only the current one decides: on
      // "dev", a lone branch.main.rebase still leads to --no-rebase. Only names are compared, so
      // pull.rebase set to false is a choice too.
      chosen = key == "pull.rebase" || key == "pull.ff" ||
               (branch && key == "branch." + *branch + ".rebase");
      start = end + 1;
    }
  }
  if (chosen) return {"pull", "--progress"};
  return {"pull", "--progress", "--no-rebase"};
}

std::string last_progress_frames(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    const bool has_break = end != std::string_view::npos;
    if (!has_break) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Trailing carriage returns end a frame without starting another one.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "10%\r50%\r" has lost its last return by now, so the cut leaves "50%"; with that return
    // still there, the line would end up empty.
    const auto cr = line.rfind('\r');
    if (cr != std::string_view::npos) line.remove_prefix(cr + 1);
    out.append(line);
    if (has_break) out.push_back('\n');
    start = end + 1;
  }
  return out;
}

OperationResult run_remote_operation(const GitRepo& repo, const std::vector<std::string>& args,
                                     RunOptions options, std::chrono::milliseconds stall_limit) {
  // Replaces any environment and stall limit that the caller put into the options.
  options.env = no_prompt_env(repo);
  options.stall_limit = stall_limit;
  CapturedOutput output = run_git_output(repo.dir, args, options);
  output.out = last_progress_frames(output.out);
  output.err = last_progress_frames(output.err);
  OperationResult result = operation_result_from_output(output);
  if (output.stalled) {
    // Whole seconds, rounded down: 1500 ms is reported as 1, and 500 ms would give 0, which the
    // text raises to 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stall_limit).count();
    std::string said = "Stopped after " + std::to_string(seconds > 0 ? seconds : 1) +
                       " s without progress: the remote did not answer.";
    result.err = result.err.empty() ? said : result.err + "\n" + said;
  }
  return result;
}

namespace {

struct RootArgs {
  std::string root_path;
};

// The row of one remote operation; `args_for` builds its Git arguments for the repository.
CommandSpec remote_row(const char* name,
                       std::function<std::vector<std::string>(const GitRepo&)> args_for) {
  return command<RootArgs>({name, CommandThread::Task, "OperationResult", kOutputChunk},
                           {{"rootPath", &RootArgs::root_path}},
                           [args_for = std::move(args_for)](const CommandContext& ctx,
                                                            TaskControl& task, const RootArgs& a) {
                             const GitRepo repo = open_git_repo(a.root_path);
                             // The turn needs a name: it lasts until the run has returned, where
                             // an unnamed one would end with this statement. Arguments built after
                             // it see the state that the previous operation left.
                             const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                             return run_remote_operation(repo, args_for(repo), report_output(task));
                           });
}

}  // namespace

CommandGroup git_remote_commands() {
  return {{
      remote_row("git_lens_fetch",
                 [](const GitRepo&) {
                   // Git omits progress when standard error is not a terminal; --progress forces
                   // it, so a long transfer keeps printing and does not reach the stall limit.
                   return std::vector<std::string>{"fetch", "--all", "--prune", "--progress"};
                 }),
      remote_row("git_lens_pull", pull_args),
      remote_row("git_lens_push",
                 [](const GitRepo&) {
                   return std::vector<std::string>{"push", "--progress"};
                 }),
  }};
}

}  // namespace kelvra
