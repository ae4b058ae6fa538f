#include "agents/terminal_path.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
  const auto deadline = Clock::now() + limit;
  std::string output;
  std::optional<std::string> answer;
  char buf[4096];
  while (!answer) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{master.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(master.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the shell and everything it started have closed the terminal
    output.append(buf, static_cast<std::size_t>(n));
    answer = text_between_markers(output, begin, end);
  }
  // The shell is unreaped until here, so its session id still names this session only.
  signal_session(child.pid, {SIGKILL});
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
