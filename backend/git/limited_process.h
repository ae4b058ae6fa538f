#pragma once
// Running a program that may never end (an agent's version probe): in a session of its
// own, with an empty standard input, both outputs captured, and a time limit after which
// everything it started in that session is killed.
#include <chrono>
#include <string>
#include <vector>

#include "git/process_runner.h"

namespace kelvra {

// Runs `argv` (argv[0] searched in the PATH of `env`, unless it holds a "/") with `env` as
// its whole environment. A `limit` of zero means none. When the limit passes, the program
// and every process of its session are killed, `timed_out` is set and what they wrote so
// far is returned. Throws CommandError "Failed to execute child process "<argv[0]>"
// (<system text>)" when the program cannot be started.
CapturedOutput run_limited(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           std::chrono::milliseconds limit);

}  // namespace kelvra
