#include "agents/terminal_path.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>

#include "common/errors.h"
#include "common/unique_fd.h"
#include "pty/pty_command.h"
#include "pty/pty_session_members.h"
#include "pty/pty_spawn.h"

namespace kelvra {
namespace {

using Clock = std::chrono::steady_clock;

// How long the shell has to exit after its answer, and its session to end after a hang-up.
constexpr auto kShellExitGrace = std::chrono::milliseconds(2000);
constexpr auto kHangUpGrace = std::chrono::milliseconds(1000);
// Longest sleep between two looks at the shell's session.
constexpr long long kExitPoll = 20;

std::string fresh_tag() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  static const char kHex[] = "0123456789abcdef";
  std::string tag = "kw";
  std::uint64_t bits = gen();
  for (int i = 0; i < 16; ++i, bits >>= 4) tag += kHex[bits & 15];
  return tag;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

std::optional<std::string> text_between_markers(std::string_view output, std::string_view begin,
                                                std::string_view end) {
  const std::size_t at = output.find(begin);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t from = at + begin.size();
  const std::size_t to = output.find(end, from);
  if (to == std::string_view::npos) return std::nullopt;
  return std::string(output.substr(from, to - from));
}

std::optional<std::string> probe_terminal_path(std::chrono::milliseconds limit) {
  ShellCommand cmd;
  try {
    cmd = build_shell_command(std::nullopt);
  } catch (const CommandError&) {
    return std::nullopt;
  }
  // Printed as "<tag>-begin:<PATH>:<tag>-end"; the script holds the tag and the words
  // apart, so the markers exist only in what the shell prints.
  const std::string tag = fresh_tag();
  const std::string begin = tag + "-begin:";
  const std::string end = ":" + tag + "-end";
  cmd.argv = {cmd.program, "-l", "-i", "-c",
              "printf '\\n%s-%s:%s:%s-%s\\n' " + tag + " begin \"$PATH\" " + tag + " end"};

  SpawnedPty child;
  try {
    child = spawn_on_pty(cmd, 24, 200);
  } catch (const CommandError&) {
    return std::nullopt;
  }
  const UniqueFd master(child.master);
  std::string output;
  std::optional<std::string> answer;
  // Reads what the shell prints until `done` or `until` (once the terminal is closed on the
  // far side, it only waits).
  bool open = true;
  const auto read_until = [&](Clock::time_point until, const auto& done) {
    char buf[4096];
    while (!done()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return;
      pollfd pfd{master.get(), POLLIN, 0};
      const int ready =
          ::poll(&pfd, open ? 1 : 0, static_cast<int>(std::min<long long>(left, kExitPoll)));
      if (ready < 0 && errno != EINTR) return;
      if (ready <= 0 || !open) continue;
      const ssize_t n = ::read(master.get(), buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        open = false;  // the shell and everything it started have let go of the terminal
        continue;
      }
      if (!answer) {
        output.append(buf, static_cast<std::size_t>(n));
        answer = text_between_markers(output, begin, end);
      }
    }
  };
  read_until(Clock::now() + limit, [&] { return answer.has_value() || !open; });

  // The shell is never killed while it may be inside its start-up files: a tool killed
  // there (a version manager rebuilding its shims) can leave a lock behind that stalls
  // every later shell. After its answer the shell exits by itself; what it left running,
  // or a shell that gave no answer in time, is hung up first, as a closed terminal would
  // be, and killed only when it ignores that.
  // The shell stays unreaped until the end, so its session id names this session only.
  const auto shell_exited = [&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child.pid;
  };
  const auto session_over = [&] { return live_session_members(child.pid).empty(); };
  if (answer) read_until(Clock::now() + kShellExitGrace, shell_exited);
  if (!shell_exited()) {
    // The shell alone, as a closed terminal signals its controlling process: it passes the
    // hang-up on to its jobs, and the kernel to the foreground group once the shell has
    // gone. Each process gets one hang-up and can clean up after itself (a second one
    // would cut its clean-up short).
    ::kill(child.pid, SIGHUP);
    ::kill(child.pid, SIGCONT);
    read_until(Clock::now() + kHangUpGrace, session_over);
  }
  // What is left (background jobs of the start-up files) is hung up, then killed.
  if (signal_session(child.pid, {SIGHUP, SIGCONT}) > 0) {
    read_until(Clock::now() + kHangUpGrace, session_over);
    signal_session(child.pid, {SIGKILL});
  }
  int status;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return answer;
}

TerminalPathCache::TerminalPathCache(Probe probe, std::chrono::milliseconds round)
    : probe_(std::move(probe)), round_(round) {}

std::string TerminalPathCache::get(const std::string& key, const std::string& fallback) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (key_ == key && Clock::now() < until_) return path_;
    if (!probing_) break;
    cv_.wait(lock);
  }
  probing_ = true;
  lock.unlock();
  std::optional<std::string> answer;
  try {
    answer = probe_();
  } catch (...) {
    answer.reset();
  }
  lock.lock();
  probing_ = false;
  key_ = key;
  path_ = answer && !answer->empty() ? *answer : fallback;
  until_ = Clock::now() + round_;
  cv_.notify_all();
  return path_;
}

void TerminalPathCache::forget() {
  std::lock_guard lock(mu_);
  key_.reset();
}

namespace {
TerminalPathCache& process_cache() {
  static TerminalPathCache cache([] { return probe_terminal_path(); });
  return cache;
}
}  // namespace

std::string terminal_path() {
  const std::string own = env_or_empty("PATH");
  const std::string key = choose_shell_program() + '\n' + env_or_empty("HOME") + '\n' + own + '\n' +
                          env_or_empty("XDG_CONFIG_HOME") + '\n' + env_or_empty("ZDOTDIR");
  return process_cache().get(key, own);
}

void forget_terminal_path() {
  process_cache().forget();
}

}  // namespace kelvra
