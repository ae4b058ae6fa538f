#pragma once
// The processes of a terminal, found by session. A terminal's shell leads a session of its
// own (the session id is the shell's pid), and everything started from the terminal stays
// in that session whatever its process group, parent or controlling terminal: background
// jobs, jobs that ignore SIGHUP, `nohup … &` followed by `disown`, orphans of a killed
// shell. Only setsid() leaves a session, so a process whose session id differs (`setsid
// cmd`, a daemon, `setsid nohup cmd &`) was deliberately detached and is left alone.
//
// Pid reuse: a session id cannot name another session while any process still has it as
// its pid or session id, so the caller keeps the session's leader unreaped (a zombie at
// worst) for as long as it uses these functions. Each member is signalled through a pidfd
// that is checked against /proc after it was opened, so a member that ends during the scan
// and whose pid is taken over by an unrelated process is never hit. Where pidfds are not
// available, plain kill() is used and that narrow race (a member ending and its pid being
// reused between the scan and the signal) is accepted.
#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace kelvra {

// The processes of session `sid` that are still running (zombies have ended and are left
// out), in no particular order.
std::vector<pid_t> live_session_members(pid_t sid);

// Sends `signals`, in order, to every running process of session `sid`; returns how many
// processes it found. 0 means the session has no running process left.
std::size_t signal_session(pid_t sid, std::initializer_list<int> signals);

}  // namespace kelvra
