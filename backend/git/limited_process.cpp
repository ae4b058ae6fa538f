/*
 * Runs one program to its end or to a time limit and returns what it wrote. The parent prepares
 * pipes and argument arrays and forks; the child resets its signals, starts a session and execs. A
 * third, close-on-exec pipe tells the outcomes apart: an errno arrives when the start failed, end
 * of file when the exec worked. The parent then reads both outputs, waits for the exit, kills what
 * is left of the process group and reaps the child last.
 */
#include "git/limited_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "common/errors.h"
#include "common/unique_fd.h"
#include "pty/pty_command.h"

namespace kelvra {
namespace {

using Clock = std::chrono::steady_clock;

// The first match wins, and a missing variable reads the same as an empty one. Checking for "="
// keeps PATHX=1 from answering for PATH.
std::string env_value(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& entry : env) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

[[noreturn]] void start_failed(const std::string& program, int err) {
  throw CommandError("Failed to execute child process \"" + program + "\" (" + ::strerror(err) +
                     ")");
}

// Runs in the forked child: only async-signal-safe calls.
[[noreturn]] void exec_child(int null_in, int out, int err, int report, const char* path,
                             char* const* argv, char* const* envp) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  // Ignored signals stay ignored across exec, so they are put back to default here. This comes
  // before the mask is cleared, or a signal that reached the child since the fork could run a
  // handler of the parent in it.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::setsid() >= 0 && ::dup2(null_in, 0) >= 0 && ::dup2(out, 1) >= 0 && ::dup2(err, 2) >= 0) {
    // Every other descriptor is close-on-exec here, or closed now.
#ifdef SYS_close_range
    if (report > 3) ::syscall(SYS_close_range, 3, report - 1, 0);
    ::syscall(SYS_close_range, report + 1, ~0U, 0);
#endif
    ::execve(path, argv, envp);
  }
  const int e = errno;
  ssize_t ignored = ::write(report, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

// Whether `pid` has ended (it stays a zombie until reaped, which keeps its session id
// from being reused while the session is signalled).
bool ended(pid_t pid) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG a child still running gives 0 and leaves si_pid at zero. An error also counts as
  // ended, so the caller's loop cannot spin on it.
  return r != 0 || info.si_pid == pid;
}

}  // namespace

CapturedOutput run_limited(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           std::chrono::milliseconds limit) {
  if (argv.empty()) start_failed("", ENOENT);
  const std::string& program = argv[0];
  const auto path = find_program(program, env_value(env, "PATH"), "/");
  if (!path) start_failed(program, ENOENT);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno);
  UniqueFd out_r(fds[0]), out_w(fds[1]);
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno);
  UniqueFd err_r(fds[0]), err_w(fds[1]);
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno);
  UniqueFd report_r(fds[0]), report_w(fds[1]);
  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_in.valid()) throw_os_error(errno);
  // The child's dup2 targets 0-2 must not be any of the descriptors it still needs.
  for (UniqueFd* fd : {&out_w, &err_w, &report_w, &null_in}) {
    // If the caller runs with some of 0 to 2 closed, a pipe end could get number 1 and be
    // overwritten by the child's dup2. F_DUPFD_CLOEXEC picks the lowest free number from 3 up.
    if (fd->get() <= 2) {
      const int moved = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 3);
      if (moved < 0) throw_os_error(errno);
      fd->reset(moved);
    }
  }

  // Built before the fork, since allocating memory in the child is not async-signal-safe. The
  // pointers borrow from argv and env.
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  sigset_t all, saved;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::fork();
  if (pid == 0) {
    exec_child(null_in.get(), out_w.get(), err_w.get(), report_w.get(), path->c_str(),
               cargv.data(), cenv.data());
  }
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) throw_os_error(fork_errno);
  // The parent must drop its write ends: while it holds one, the reads below would not see end of
  // file.
  out_w.reset();
  err_w.reset();
  report_w.reset();
  null_in.reset();

  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(report_r.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    start_failed(program, child_errno);
  }

  CapturedOutput result;
  const bool limited = limit.count() > 0;
  const Clock::time_point deadline = Clock::now() + limit;
  const auto remaining_ms = [&]() -> int {
    if (!limited) return -1;
    // Rounds up, so 0.3 ms left gives 1 and a result of 0 means the deadline has passed. Without a
    // limit the answer is -1, which makes poll wait indefinitely.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
  };
  // Both outputs until they close (or the time is up), then the exit.
  bool out_open = true, err_open = true;
  char buf[16384];
  while ((out_open || err_open) && !result.timed_out) {
    pollfd pfds[2] = {{out_open ? out_r.get() : -1, POLLIN, 0},
                      {err_open ? err_r.get() : -1, POLLIN, 0}};
    const int ready = ::poll(pfds, 2, remaining_ms());
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      result.timed_out = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (pfds[i].fd < 0 || pfds[i].revents == 0) continue;
      const ssize_t n = ::read(pfds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
      }
    }
  }
  // Closed outputs do not prove the exit: a program may close them and run on, so the limit still
  // applies here.
  while (!result.timed_out && !ended(pid)) {
    if (remaining_ms() == 0) {
      result.timed_out = true;
      break;
    }
    ::usleep(10000);
  }
  // Whatever still runs in the session goes: all of it at the time limit, stray background
  // processes otherwise. The unreaped child keeps the session id from being reused.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.wait_status = status;
  // timed_out is checked too, because the program could exit with 0 just as the limit passed.
  result.success = !result.timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace kelvra
