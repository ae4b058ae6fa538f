#include "pty/pty_session_members.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.h"
#include "platform/proc_snapshot.h"

namespace kelvra {
namespace {

bool running(const ProcEntry& e) {
  return e.state != 'Z' && e.state != 'X';
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

int send_through_pidfd(int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#else
  (void)pidfd;
  (void)sig;
  errno = ENOSYS;
  return -1;
#endif
}

// Signals `pid` if it is (still) a running member of `sid`.
void signal_member(pid_t pid, pid_t sid, std::initializer_list<int> signals) {
  const UniqueFd pidfd(open_pidfd(pid));
  if (!pidfd.valid()) {
    if (errno == ESRCH) return;  // ended since the scan
    for (const int sig : signals) ::kill(pid, sig);
    return;
  }
  // The pidfd holds on to whichever process had `pid` when it was opened. If /proc still
  // shows a member under that pid, the pidfd is that member (or the process ended, and
  // signalling it does nothing); otherwise the pid has changed hands and is not ours.
  const auto now = read_process(pid);
  if (now && now->session == sid && running(*now)) {
    for (const int sig : signals) {
      // A sandbox may refuse the pidfd call (ENOSYS, EPERM); the plain kill is then the
      // only way, and the member was checked just above.
      if (send_through_pidfd(pidfd.get(), sig) != 0 && errno != ESRCH) ::kill(pid, sig);
    }
  }
}

}  // namespace

std::vector<pid_t> live_session_members(pid_t sid) {
  std::vector<pid_t> members;
  if (sid <= 0) return members;
  for (const ProcEntry& e : read_process_table()) {
    if (e.session == sid && running(e)) members.push_back(e.pid);
  }
  return members;
}

std::size_t signal_session(pid_t sid, std::initializer_list<int> signals) {
  const std::vector<pid_t> members = live_session_members(sid);
  for (const pid_t pid : members) signal_member(pid, sid, signals);
  return members.size();
}

}  // namespace kelvra
