#include "process/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "common/errors.h"
#include "common/unique_fd.h"
#include "process/cancel_token.h"

extern char** environ;

namespace kelvra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOutputPipeBytes = 1 << 20;

// posix_spawn's attribute and file-action objects, destroyed on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_os_error(errno);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The application's environment with `overrides` ("NAME=value") put in place of the
// inherited values of those names.
std::vector<char*> child_environment(const std::vector<std::string>& overrides) {
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
      const auto eq = o.find('=');
      return entry.size() > eq && entry.substr(0, eq + 1) == std::string_view(o).substr(0, eq + 1);
    });
    if (!replaced) envp.push_back(*e);
  }
  for (const auto& o : overrides) envp.push_back(const_cast<char*>(o.c_str()));
  envp.push_back(nullptr);
  return envp;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string* cwd, bool own_group,
            const std::vector<std::string>& env, const Pipe& out, const Pipe& err) {
  SpawnSetup s;
  // The child starts with an empty signal mask and every handler at its default, whatever
  // this process (or the thread that runs this) has set.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_group) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&s.attr, flags);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setpgroup(&s.attr, 0);

  if (cwd != nullptr) posix_spawn_file_actions_addchdir_np(&s.actions, cwd->c_str());
  posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&s.actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&s.actions, err.write.get(), STDERR_FILENO);
  // Nothing else of this process reaches the child, whoever opened it without O_CLOEXEC.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1);

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);

  pid_t pid = -1;
  // glibc reports a failed chdir, open or exec in the child as the return value.
  std::vector<char*> envp;
  if (!env.empty()) envp = child_environment(env);
  const int rc = ::posix_spawnp(&pid, cargv[0], &s.actions, &s.attr, cargv.data(),
                                env.empty() ? environ : envp.data());
  if (rc != 0) throw_os_error(rc);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  return status;
}

}  // namespace

CapturedOutput run_process(const std::vector<std::string>& argv, const std::string* cwd,
                           const RunOptions& options) {
  // A C string ends at the first NUL, so such a value would silently become a different
  // argument; refuse it instead.
  for (const auto& a : argv) {
    if (a.find('\0') != std::string::npos) throw_os_error(EINVAL);
  }
  if (argv.empty()) throw_os_error(EINVAL);
  if (cwd != nullptr && cwd->find('\0') != std::string::npos) throw_os_error(EINVAL);
  for (const auto& e : options.env) {
    if (e.find('\0') != std::string::npos || e.find('=') == std::string::npos || e.front() == '=') {
      throw_os_error(EINVAL);
    }
  }
  const CancelToken* cancel = options.cancel;
  if (cancel != nullptr && cancel->cancelled()) throw Cancelled();

  Pipe out = make_pipe();
  Pipe err = make_pipe();
  // A larger pipe lets a child that prints megabytes (a file's text from `git show`) write
  // on while this thread is not scheduled, instead of stopping after every 64 KiB until it
  // has been read. The size is only an upper bound (the kernel takes the memory as it is
  // filled), and a system limit below it leaves the pipe as it was.
  ::fcntl(out.read.get(), F_SETPIPE_SZ, kOutputPipeBytes);
  const bool watch_stall = options.stall_limit.count() > 0;
  const pid_t pid = spawn(argv, cwd, cancel != nullptr || watch_stall, options.env, out, err);
  // Only the child writes now: its streams end when it (and whatever inherited them) exits.
  out.write.reset();
  err.write.reset();

  CapturedOutput result;
  std::array<pollfd, 3> fds = {pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0},
                               pollfd{cancel != nullptr ? cancel->fd() : -1, POLLIN, 0}};
  bool cancelled = false;
  bool stalled = false;
  Clock::time_point kill_at{};
  // Pushed forward by every piece of output.
  Clock::time_point stall_at = Clock::now() + options.stall_limit;
  // Read as much as the pipe holds at once (not zeroed: pages are touched only as filled).
  const auto buf = std::make_unique_for_overwrite<char[]>(kOutputPipeBytes);
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int timeout = -1;
    if (watch_stall && !cancelled && !stalled) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(stall_at - Clock::now()).count();
      if (left <= 0) {
        stalled = true;
        ::kill(-pid, SIGTERM);
        kill_at = Clock::now() + kCancelGrace;
      } else {
        // Rounded up, so that the wake-up is not a moment too early.
        timeout = static_cast<int>(left) + 1;
      }
    }
    if (cancelled || stalled) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - Clock::now()).count();
      if (left <= 0) {
        // What ignored SIGTERM ends now; descendants that left the group may keep the
        // streams open, so stop reading them.
        ::kill(-pid, SIGKILL);
        break;
      }
      timeout = static_cast<int>(left);
    }
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::kill(pid, SIGKILL);
      wait_for(pid);
      throw_os_error(e);
    }
    if (fds[2].fd >= 0 && (fds[2].revents & POLLIN) != 0) {
      cancelled = true;
      fds[2].fd = -1;  // stays readable; poll it no more
      ::kill(-pid, SIGTERM);
      // A stalled run already being ended keeps its deadline.
      if (!stalled) kill_at = Clock::now() + kCancelGrace;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buf.get(), kOutputPipeBytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        continue;
      }
      stall_at = Clock::now() + options.stall_limit;
      const std::string_view piece(buf.get(), static_cast<std::size_t>(got));
      (i == 0 ? result.out : result.err).append(piece);
      if (options.on_output)
        options.on_output(i == 0 ? OutputStream::Out : OutputStream::Err, piece);
    }
  }
  result.wait_status = wait_for(pid);
  if (cancelled) throw Cancelled();
  result.stalled = stalled;
  result.success =
      !stalled && WIFEXITED(result.wait_status) && WEXITSTATUS(result.wait_status) == 0;
  return result;
}

CapturedOutput run_git_output(const std::string& cwd, const std::vector<std::string>& args,
                              const RunOptions& options) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back("git");
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, &cwd, options);
}

CapturedOutput hidden_command_output(const std::string& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, nullptr);
}

CapturedOutput hidden_shell_output(const std::string& script, const RunOptions& options) {
  return run_process({"sh", "-lc", script}, nullptr, options);
}

}  // namespace kelvra
