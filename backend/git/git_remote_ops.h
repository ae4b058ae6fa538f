#pragma once
// The Git Lens operations that talk to remotes: fetch, pull and push. They run as tasks
// (their output reaches the caller as it arrives, and cancelling ends Git's process group)
// and never wait for a password: Git's terminal prompts and askpass programs are off and
// SSH runs in batch mode, so a remote that wants one fails at once with Git's own message.
// The user's SSH agent (SSH_AUTH_SOCK is inherited) and Git's credential helpers still
// serve. A remote that stops answering ends the operation after kRemoteStallLimit without
// progress.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "git/git_repo.h"
#include "git/git_runner.h"

namespace kelvra {

// How long a fetch, pull or push may go without printing anything (Git reports its
// progress at least once a second while data moves) before it is ended.
inline constexpr std::chrono::seconds kRemoteStallLimit{30};

// The environment entries ("NAME=value") that keep a network operation from prompting.
// `ssh_command_env` is the application's GIT_SSH_COMMAND, `git_ssh_env` whether GIT_SSH is
// set, `ssh_command_config` the repository's core.sshCommand. The user's own SSH command
// is kept, with batch mode added; a GIT_SSH program is left alone (its options are its
// own), so only the prompt switches are set then. An empty GIT_ASKPASS keeps Git from
// running any askpass program (core.askPass and SSH_ASKPASS included), SSH_ASKPASS_REQUIRE
// keeps ssh from running one, and GCM_INTERACTIVE keeps Git Credential Manager from asking.
std::vector<std::string> no_prompt_env(const std::optional<std::string>& ssh_command_env,
                                       bool git_ssh_env,
                                       const std::optional<std::string>& ssh_command_config);

// The same for the repository `repo` and the application's environment.
std::vector<std::string> no_prompt_env(const GitRepo& repo);

// The arguments of a pull: `pull --progress`, with `--no-rebase` (merge) unless the user
// chose how to pull (pull.rebase, pull.ff, or branch.<current>.rebase is set), whose
// choice Git then follows.
std::vector<std::string> pull_args(const GitRepo& repo);

// Git's progress lines rewrite themselves with carriage returns; of each line only what
// was shown last stays.
std::string last_progress_frames(std::string_view text);

// Runs `git ARGS` in the project directory with no_prompt_env and `options` (output
// reports, cancel); Git's outcome is the result, with progress lines reduced by
// last_progress_frames. A run that printed nothing for `stall_limit` is ended and fails
// with the text "Stopped after N s without progress: the remote did not answer." after
// what Git printed on standard error.
OperationResult run_remote_operation(const GitRepo& repo, const std::vector<std::string>& args,
                                     RunOptions options = {},
                                     std::chrono::milliseconds stall_limit = kRemoteStallLimit);

// git_lens_fetch (fetch --all --prune), git_lens_pull, git_lens_push.
CommandGroup git_remote_commands();

}  // namespace kelvra
