#pragma once
// Starts a command on the slave side of a new pseudo-terminal.
#include <sys/types.h>

#include <cstdint>

#include "pty/pty_command.h"

namespace kelvra {

struct SpawnedPty {
  int master = -1;  // non-blocking, close-on-exec
  pid_t pid = -1;   // session leader, also its process group id
};

// Opens a pseudo-terminal of `rows` x `cols`, forks, and in the child makes a new session
// with the slave as controlling terminal and standard input, output and error, closes every
// other descriptor, restores default signal handling and executes `cmd`. Throws
// CommandError with the system's text when any step fails (an exec failure included; the
// child is then already reaped).
SpawnedPty spawn_on_pty(const ShellCommand& cmd, std::uint16_t rows, std::uint16_t cols);

}  // namespace kelvra
