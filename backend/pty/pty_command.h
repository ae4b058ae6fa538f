#pragma once
// What a terminal session runs: the shell program, its arguments, environment and working
// directory, all resolved before anything is forked.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvra {

// The locale of terminal shells: en_US.UTF-8, or C.UTF-8 where that is not installed.
const char* terminal_locale();

// What the app adds to a terminal's environment beyond the terminal capabilities: named
// variables, a folder put first on PATH, and a command the shell runs before each prompt
// (bash's PROMPT_COMMAND, run before any the user's environment already had).
struct SessionEnv {
  std::vector<std::pair<std::string, std::string>> vars;
  std::string path_prefix;
  std::string prompt_command;
};

struct ShellCommand {
  std::string program;            // as chosen (also argv[0])
  std::string path;               // the executable found for `program`
  std::vector<std::string> argv;  // program, "-l"
  std::vector<std::string> env;   // "NAME=value" entries
  std::string cwd;                // an existing directory
};

// KELVRA_WORKSPACE_SHELL trimmed when it is not blank, else default_shell_name(), else
// "/bin/sh".
std::string choose_shell_program();

// The executable `program` names: a name containing "/" is taken as a path (relative
// ones against `cwd`); a bare name is searched in the directories of `path_var`.
std::optional<std::string> find_program(const std::string& program, const std::string& path_var,
                                        const std::string& cwd);

// The user's home directory: HOME when it names a directory, else the password entry's.
std::string home_directory();

// The shell history file of terminals started in `folder`: one per folder, named by a hash
// of the folder's canonical path (as given when it does not exist, less trailing "/"),
// under `data_dir`/shell-history, so that no history ever lands inside a project.
std::filesystem::path shell_history_file(const std::filesystem::path& data_dir,
                                         const std::string& folder);

// Builds the login-shell command for a session in `cwd` (home when null, or when `cwd` is
// not an existing directory). With a folder, HISTFILE is its shell_history_file (the
// folder shell-history is created, private to the user); without one, when the data
// folder cannot be made, or when something other than a regular file (a FIFO, a folder, a
// link) is at the history file's place, the user's own HISTFILE is left alone. Throws
// CommandError "Invalid path" when `cwd` holds a NUL character, and when the shell program
// cannot be found. `extra` is applied last.
ShellCommand build_shell_command(const std::optional<std::string>& cwd,
                                 const SessionEnv* extra = nullptr);

}  // namespace kelvra
