// kelvra-agent-hook: the small program behind the agent launchers and the agents' hooks.
//
// Run through a link named after an agent (`claude`, `codex`, ...) in the launchers' folder,
// it runs the real program of that name (the next one on PATH) with per-run hook settings.
// Run as `kelvra-agent-hook hook AGENT EVENT [DESCRIPTION]` by an agent, it sends the event
// to the app of the terminal it runs in and, for a permission question, prints the answer
// the user gave from the desktop. It never fails the agent: without the app (or outside the
// app's terminals) a hook does nothing and exits 0 at once.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent_hook/hook_event.h"
#include "agent_hook/launch.h"

namespace {

using namespace kelvra::agent_hook;

constexpr std::size_t kMaxDescriptionBytes = 16 * 1024 * 1024;
constexpr int kSendTimeoutMs = 1000;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string self_path() {
  std::array<char, PATH_MAX> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

std::string read_all(int fd, std::size_t limit) {
  std::string out;
  std::array<char, 65536> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Everything is read (a writer must never block on a full pipe); only the start is kept.
    if (out.size() < limit)
      out.append(buf.data(), std::min(static_cast<std::size_t>(n), limit - out.size()));
  }
  return out;
}

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count())));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    if (!wait_for(fd, POLLOUT, kSendTimeoutMs)) return false;
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The app's answer line (up to the newline), or empty when none comes within `timeout_ms`.
std::string receive_line(int fd, int timeout_ms) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (line.size() < 4096) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_for(fd, POLLIN, static_cast<int>(left.count()))) return {};
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return {};
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

int run_hook(const std::string& agent, const std::string& event, const char* argument) {
  const std::string secret = env("KELVRA_AGENT_SECRET");
  const std::string socket_path = env("KELVRA_AGENT_EVENTS");
  std::string description;
  if (argument != nullptr) {
    description = argument;
  } else if (::isatty(STDIN_FILENO) == 0) {
    description = read_all(STDIN_FILENO, kMaxDescriptionBytes);
  }
  sockaddr_un addr{};
  if (secret.empty() || socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return 0;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
      errno != EINPROGRESS) {
    ::close(fd);
    return 0;
  }
  Json message = event_message(secret, agent, event, description);
  const bool waits = awaits_answer(agent, event);
  const int wait_ms = std::atoi(env("KELVRA_AGENT_ANSWER_MS").c_str());
  if (waits && wait_ms > 0) message["wait"] = true;
  if (send_all(fd, message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n") && waits &&
      wait_ms > 0) {
    const Json answer = Json::parse(receive_line(fd, wait_ms), nullptr, false);
    if (answer.is_object() && answer.contains("decision") && answer["decision"].is_string()) {
      const std::string out = answer_output(agent, event, answer["decision"].get<std::string>());
      if (!out.empty()) std::fputs((out + "\n").c_str(), stdout);
    }
  }
  ::close(fd);
  return 0;
}

int run_launcher(const std::string& name, int argc, char** argv) {
  const std::string self = self_path();
  const auto real = find_real_program(name, env("PATH"), env("KELVRA_AGENT_LAUNCHERS"), self);
  if (!real) {
    std::fprintf(stderr, "%s: command not found\n", name.c_str());
    return 127;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!env("KELVRA_AGENT_SECRET").empty() && !env("KELVRA_AGENT_EVENTS").empty() && !self.empty()) {
    args = launch_arguments(name, args, self);
  }
  std::vector<char*> exec_argv;
  exec_argv.push_back(argv[0]);
  for (auto& a : args) exec_argv.push_back(a.data());
  exec_argv.push_back(nullptr);
  ::execv(real->c_str(), exec_argv.data());
  std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(errno));
  return errno == ENOENT ? 127 : 126;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 0 ? base_name(argv[0]) : "";
  if (name != "kelvra-agent-hook") return run_launcher(name, argc, argv);
  if (argc >= 4 && std::strcmp(argv[1], "hook") == 0)
    return run_hook(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
  std::fputs("usage: kelvra-agent-hook hook AGENT EVENT [DESCRIPTION]\n", stderr);
  return 2;
}
