#pragma once
// The one way the backend runs a child process other than a terminal shell: no shell, an
// empty standard input, both output streams captured whole, no time limit, the
// application's environment, no descriptor of the application's inherited, default signal
// handling. Safe to call from several threads at once; each run blocks its calling thread
// until the child has exited and both of its output streams have closed.
//
// A child that cannot start is an error with the system's own text, e.g. "No such file or
// directory (os error 2)" for a program that is not on PATH or a working directory that
// does not exist.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

class CancelToken;

// What a finished child left behind. `out` and `err` are the raw bytes it wrote; decode
// them with utf8_lossy before showing them.
struct CapturedOutput {
  int wait_status = 0;   // as waitpid reports it
  bool success = false;  // exited normally with exit code 0 (a signal is a failure)
  bool stalled = false;  // ended by the runner after RunOptions::stall_limit without output
  std::string out;
  std::string err;
};

enum class OutputStream { Out, Err };

// How a caller follows and stops one run.
struct RunOptions {
  // Called on the calling thread with each piece of output as it arrives, in order per
  // stream (a piece may end inside a UTF-8 character). The pieces are captured as well.
  std::function<void(OutputStream, std::string_view)> on_output;
  // When set, the child starts as the leader of a process group of its own. Cancelling the
  // token ends that group: SIGTERM at once, SIGKILL to whatever is left kCancelGrace
  // later; the run then throws Cancelled once the child is reaped.
  const CancelToken* cancel = nullptr;
  // When not zero: a child that writes nothing on either stream for this long is ended like
  // a cancelled one (its process group: SIGTERM, SIGKILL kCancelGrace later), and the run
  // returns what it captured with `stalled` set and `success` false. The child then starts
  // as the leader of a process group of its own, as with `cancel`.
  std::chrono::milliseconds stall_limit{0};
  // "NAME=value" entries that the child gets in place of (or besides) the application's
  // own values of those names; everything else is inherited unchanged.
  std::vector<std::string> env;
};

// How long a cancelled run's processes have between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kCancelGrace{2000};

// Runs `argv` (argv[0] looked up through PATH) in `cwd` (null: the application's working
// directory). A non-zero exit is returned, not thrown. Throws CommandError with the
// system's text when it cannot start (a NUL inside an argument or `cwd` is "Invalid
// argument (os error 22)"), and Cancelled as described above.
CapturedOutput run_process(const std::vector<std::string>& argv, const std::string* cwd,
                           const RunOptions& options = {});

// Runs `git` with `args` in the directory `cwd`.
CapturedOutput run_git_output(const std::string& cwd, const std::vector<std::string>& args,
                              const RunOptions& options = {});

// Runs `program` (looked up through PATH) with `args` in the application's working
// directory.
CapturedOutput hidden_command_output(const std::string& program,
                                     const std::vector<std::string>& args);

// Runs `sh -lc script`: a login shell, so the user's profile can extend PATH. Otherwise
// as hidden_command_output.
CapturedOutput hidden_shell_output(const std::string& script, const RunOptions& options = {});

}  // namespace kelvra
