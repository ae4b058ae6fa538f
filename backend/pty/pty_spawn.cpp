#include "pty/pty_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/unique_fd.h"

namespace kelvra {
namespace {

// Moves a descriptor above the standard three so the child's dup2 calls cannot clobber it.
void lift_above_stdio(UniqueFd& fd) {
  if (fd.get() > 2) return;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) throw_os_error(errno);
  fd.reset(moved);
}

void open_pair(UniqueFd& master, UniqueFd& slave, std::uint16_t rows, std::uint16_t cols) {
  master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) throw_os_error(errno);
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) throw_os_error(errno);
  char name[128];
  if (const int err = ::ptsname_r(master.get(), name, sizeof name); err != 0) throw_os_error(err);
  slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) throw_os_error(errno);
  struct winsize ws {};
  ws.ws_row = rows;
  ws.ws_col = cols;
  if (::ioctl(master.get(), TIOCSWINSZ, &ws) != 0) throw_os_error(errno);
  const int flags = ::fcntl(master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) throw_os_error(errno);
  lift_above_stdio(slave);
}

int highest_fd_limit() {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    return static_cast<int>(rl.rlim_cur < 1048576 ? rl.rlim_cur : 1048576);
  }
  return 65536;
}

// Reports errno to the parent through the error pipe and ends the child.
[[noreturn]] void child_fail(int err_fd) {
  const int err = errno;
  ssize_t ignored = ::write(err_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(int slave, int err_fd, int max_fd, const char* path, char* const* argv,
                             char* const* envp, const char* cwd) {
  // Default dispositions first, then unblock: no inherited handler may run here.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (::setsid() < 0) child_fail(err_fd);
  if (::ioctl(slave, TIOCSCTTY, 0) != 0) child_fail(err_fd);
  for (int target = 0; target < 3; ++target) {
    if (::dup2(slave, target) < 0) child_fail(err_fd);
  }
  // Keep only 0-2 and the error pipe (close-on-exec, so a successful exec closes it).
#ifdef SYS_close_range
  const bool ranged = (err_fd == 3 || ::syscall(SYS_close_range, 3, err_fd - 1, 0) == 0) &&
                      ::syscall(SYS_close_range, err_fd + 1, ~0U, 0) == 0;
#else
  const bool ranged = false;
#endif
  if (!ranged) {
    for (int fd = 3; fd < max_fd; ++fd) {
      if (fd != err_fd) ::close(fd);
    }
  }
  if (::chdir(cwd) != 0) child_fail(err_fd);
  ::execve(path, argv, envp);
  child_fail(err_fd);
}

}  // namespace

SpawnedPty spawn_on_pty(const ShellCommand& cmd, std::uint16_t rows, std::uint16_t cols) {
  UniqueFd master;
  UniqueFd slave;
  open_pair(master, slave, rows, cols);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw_os_error(errno);
  UniqueFd err_read(pipe_fds[0]);
  UniqueFd err_write(pipe_fds[1]);
  lift_above_stdio(err_write);

  // Everything the child needs is built now: it may not allocate after fork.
  std::vector<char*> argv;
  for (const auto& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : cmd.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int max_fd = highest_fd_limit();

  // Block every signal across fork so no handler of this process runs in the child before
  // it has restored the defaults.
  sigset_t all;
  sigset_t saved;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(slave.get(), err_write.get(), max_fd, cmd.path.c_str(), argv.data(), envp.data(),
               cmd.cwd.c_str());
  }
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) throw_os_error(fork_errno);

  slave.reset();
  err_write.reset();
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(err_read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw_os_error(child_errno);
  }
  return SpawnedPty{master.release(), pid};
}

}  // namespace kelvra
