#pragma once
// How an agent program started in one of the app's terminals is run so that it reports its
// events to the app: the launcher (this folder's small executable, reached through a link
// named after the agent in a folder first on the terminals' PATH) finds the real program
// further down PATH and runs it with per-run hook settings. Nothing is written to the
// user's own agent settings.
#include <optional>
#include <string>
#include <vector>

namespace kelvra::agent_hook {

// The program `name` in the directories of `path_var`, skipping the directory `skip_dir`
// (the launchers' own folder) and any file that is `self` (this executable, by its
// resolved path). nullopt when none is found.
std::optional<std::string> find_real_program(const std::string& name, const std::string& path_var,
                                             const std::string& skip_dir, const std::string& self);

// The arguments (without argv[0]) to run agent `agent` with, given the user's `args` and the
// command that runs the hook (`hook_command`: the executable's absolute path, shell-quoted
// as needed by the agent's settings format). Agents without per-run hook settings, and
// command lines that are not an interactive session (a subcommand such as `claude mcp`),
// get `args` unchanged.
std::vector<std::string> launch_arguments(const std::string& agent,
                                          const std::vector<std::string>& args,
                                          const std::string& hook_program);

// Claude Code's per-run settings: the hooks that report each event to the app, merged into
// `user_settings` (the JSON text a user's own --settings gave, or empty). nullopt when the
// user's settings are not a JSON object (they are then passed on untouched).
std::optional<std::string> claude_settings(const std::string& hook_program,
                                           const std::string& user_settings);

// The events of Claude Code that are reported.
extern const std::vector<std::string> kClaudeEvents;

// A word quoted for a POSIX shell (Claude Code runs hook commands through one).
std::string shell_quote(const std::string& word);

}  // namespace kelvra::agent_hook
