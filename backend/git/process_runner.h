#pragma once
// The one way the backend runs a child process other than a terminal shell: no shell, an
// empty standard input, both output streams captured whole, no time limit, the
// application's environment. Safe to call from several threads at once.
#include <string>
#include <vector>

namespace kelvra {

// What a finished child left behind. `out` and `err` are the raw bytes it wrote; decode
// them with utf8_lossy before showing them.
struct CapturedOutput {
  int wait_status = 0;     // as waitpid reports it
  bool success = false;    // exited normally with exit code 0 (a signal is a failure)
  bool timed_out = false;  // killed at the end of its time limit (see limited_process.h)
  std::string out;
  std::string err;
};

// Runs `git` with `args` in the directory `cwd`. A non-zero exit is returned, not thrown.
// Throws CommandError with the start error's text when the process cannot be started
// (git missing, `cwd` unusable).
CapturedOutput run_git_output(const std::string& cwd, const std::vector<std::string>& args);

// Runs `program` (looked up through PATH) with `args` in the application's working
// directory. Throws CommandError with the start error's text when it cannot start.
CapturedOutput hidden_command_output(const std::string& program,
                                     const std::vector<std::string>& args);

// Runs `sh -lc script`: a login shell, so the user's profile can extend PATH. Otherwise
// as hidden_command_output.
CapturedOutput hidden_shell_output(const std::string& script);

}  // namespace kelvra
