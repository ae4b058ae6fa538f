#pragma once
// The Git Lens operations that talk to remotes: fetch, pull and push. They run as tasks
// (their output reaches the caller as it arrives, and cancelling ends Git's process group)
// and never wait for a password: Git's terminal prompts are off and SSH runs in batch
// mode, so a remote that wants one fails at once with Git's own message. The user's SSH
// agent (SSH_AUTH_SOCK is inherited) and Git's credential helpers still serve.
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "git/git_repo.h"
#include "git/git_runner.h"

namespace kelvra {

// The environment entries ("NAME=value") that keep a network operation from prompting.
// `ssh_command_env` is the application's GIT_SSH_COMMAND, `git_ssh_env` whether GIT_SSH is
// set, `ssh_command_config` the repository's core.sshCommand. The user's own SSH command
// is kept, with batch mode added; a GIT_SSH program is left alone (its options are its
// own), so only the prompt switch is set then.
std::vector<std::string> no_prompt_env(const std::optional<std::string>& ssh_command_env,
                                       bool git_ssh_env,
                                       const std::optional<std::string>& ssh_command_config);

// The same for the repository `repo` and the application's environment.
std::vector<std::string> no_prompt_env(const GitRepo& repo);

// Runs `git ARGS` in the project directory with no_prompt_env and `options` (output
// reports, cancel); Git's outcome is the result.
OperationResult run_remote_operation(const GitRepo& repo, const std::vector<std::string>& args,
                                     RunOptions options = {});

// git_lens_fetch (fetch --all --prune), git_lens_pull (pull --no-rebase), git_lens_push.
CommandGroup git_remote_commands();

}  // namespace kelvra
