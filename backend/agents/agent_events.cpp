/*
 * Runs a Unix socket on a background thread and turns one line of JSON per connection into an
 * event for a listener. start() makes the folder, the socket and the launcher links, then starts
 * the thread; environment_for() registers a secret, and a line is accepted only if it carries a
 * registered one. A hook that asks to wait keeps its connection open under a request number until
 * answer() or input(), called from outside, writes the reply. The connection table, secrets and
 * listener are shared under one mutex, and the thread alone removes connections while it runs.
 */
#include "agents/agent_events.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kelvra {
namespace {

namespace fs = std::filesystem;

// The longest line a hook may send; hooks forward a few short fields only.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
// How long a hook may take to send its line once connected.
constexpr auto kReadLimit = std::chrono::seconds(5);

// Keeps the launchers' folder first on PATH in an interactive shell: login profiles set
// PATH anew after the environment was handed over. Run before each prompt (bash's
// PROMPT_COMMAND, the file a POSIX shell reads through ENV).
constexpr const char* kPathGuard =
    "case \":$PATH\" in \":$KELVRA_AGENT_LAUNCHERS:\"*) ;; *) "
    "[ -n \"$KELVRA_AGENT_LAUNCHERS\" ] && PATH=\"$KELVRA_AGENT_LAUNCHERS:$PATH\";; esac";

std::string random_secret() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from `got`
  // until all 16 are filled.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes for a terminal's secret");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Two hex digits a byte, high half first: 0xa7 becomes "a7", and 16 bytes give 32 characters.
  for (const unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Makes `dir` a folder of the user's that only the user may enter; false when something
// else (a link, another user's folder) is there.
bool private_folder(const fs::path& dir) {
  ::mkdir(dir.c_str(), 0700);
  // The result of mkdir is ignored because the folder may already exist; this look decides. lstat
  // does not follow a link, so a link fails the directory test even when it points to a folder.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  // A folder that was there before may have a wider mode, so the mode is set again.
  return ::chmod(dir.c_str(), 0700) == 0;
}

// Removes the folders of app processes that are gone (a crash leaves its folder behind).
void remove_stale(const fs::path& base, const fs::path& own) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    // Names with anything but digits are not process folders and stay untouched.
    if (entry.path() == own || name.empty() ||
        name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH counts as
    // gone: EPERM would mean it runs under another user. Zero is excluded because kill(0, ...)
    // addresses the caller's own process group.
    const long pid = std::strtol(name.c_str(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      fs::remove_all(entry.path(), ec);
  }
}

bool is_executable_file(const std::string& path) {
  // Directories usually pass the X_OK test too, hence the check for a regular file. stat follows
  // links, so a link to an executable is accepted.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// `mu` guards the members declared below it. Those above it, apart from the atomic flag, are set
// before the thread starts and then only read until the destructor, so they need no lock.
struct AgentEvents::Impl {
  struct Connection {
    int fd = -1;
    std::string buffer;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t request = 0;   // waiting for an answer under this id (0: still reading)
    std::uint64_t terminal = 0;  // the terminal of a waiting hook
  };

  fs::path folder;
  std::string socket;
  std::string launchers;
  int listen_fd = -1;
  // A pipe that ends a poll() without a time limit: the loop polls the read end, the destructor
  // writes to the other.
  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stopping{false};

  std::mutex mu;
  std::unordered_map<std::string, std::uint64_t> secrets;  // secret -> terminal session id
  std::map<int, Connection> connections;                   // by fd
  std::uint64_t next_request = 1;
  Listener listener;

  // The flag is set before the byte is written, so the woken loop finds it. The join comes before
  // the closing, since the thread still uses these descriptors. The checks for -1 and for an empty
  // folder let this also clean up after a start() that failed halfway.
  ~Impl() {
    stopping = true;
    if (wake[1] >= 0) (void)!::write(wake[1], "x", 1);
    if (thread.joinable()) thread.join();
    for (auto& [fd, c] : connections) ::close(fd);
    if (listen_fd >= 0) ::close(listen_fd);
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  void loop() {
    while (!stopping) {
      std::vector<pollfd> fds = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      auto next_deadline = std::chrono::steady_clock::time_point::max();
      {
        // The lock covers only the copying of descriptors. Held during poll(), it would block
        // answer() and input() for as long as nothing arrives.
        std::lock_guard lock(mu);
        for (const auto& [fd, c] : connections) {
          fds.push_back({fd, POLLIN, 0});
          // Hooks waiting for an answer set no time limit here; a person may take long to decide.
          if (c.request == 0) next_deadline = std::min(next_deadline, c.deadline);
        }
      }
      int timeout = -1;
      if (next_deadline != std::chrono::steady_clock::time_point::max()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            next_deadline - std::chrono::steady_clock::now());
        // The cast drops fractions of a millisecond, so one is added: with 0.4 ms left, 0 becomes
        // 1 and the loop sleeps instead of spinning. A deadline 3 ms past gives -2, raised to 0,
        // since a negative timeout would wait forever.
        timeout = static_cast<int>(std::max<long>(0, left.count() + 1));
      }
      const int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0 && errno != EINTR) break;
      if (stopping) break;
      // Accepting comes before reading, so a new connection cannot take a descriptor number that
      // is closed later in this pass and still listed in `fds`.
      if (fds[0].revents & POLLIN) accept_one();
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents != 0) read_from(fds[i].fd);
      }
      drop_late();
    }
  }

  void accept_one() {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
      ::close(fd);
      return;
    }
    std::lock_guard lock(mu);
    // The deadline counts from the connection and is not extended by later bytes, so a line sent
    // in small pieces has the same five seconds in total.
    connections[fd] = Connection{fd, {}, std::chrono::steady_clock::now() + kReadLimit, 0};
  }

  // The caller holds `mu`. References and iterators to this connection are invalid afterwards, so
  // callers return or stop using them.
  void close_locked(int fd) {
    connections.erase(fd);
    ::close(fd);
  }

  void read_from(int fd) {
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    std::optional<Json> event;
    Listener notify;
    {
      std::lock_guard lock(mu);
      auto it = connections.find(fd);
      if (it == connections.end()) return;
      Connection& c = it->second;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      // A waiting hook that hangs up (it gave up, or the agent went away), or an answered one.
      if (n <= 0 || c.request != 0) {
        close_locked(fd);
        return;
      }
      // A line may arrive in several reads; the pieces gather here until a newline completes it.
      c.buffer.append(buf, static_cast<std::size_t>(n));
      const auto newline = c.buffer.find('\n');
      if (newline == std::string::npos) {
        if (c.buffer.size() > kMaxLineBytes) close_locked(fd);
        return;
      }
      // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
      // is refused by to_event().
      Json message = Json::parse(c.buffer.substr(0, newline), nullptr, false);
      event = to_event(message);
      if (!event) {
        close_locked(fd);
        return;
      }
      if (message.value("wait", false)) {
        // The number is stored before the listener runs, so an answer given from within the
        // listener already finds the waiting connection.
        c.request = next_request++;
        c.terminal = (*event)["id"].get<std::uint64_t>();
        (*event)["requestId"] = c.request;
      } else {
        close_locked(fd);
      }
      notify = listener;
    }
    // Called on a copy after `mu` is released: a listener that calls answer() at once would
    // otherwise lock the same mutex twice.
    if (notify) notify(std::move(*event));
  }

  // The event for the page, or nothing when the line is not from one of this app's terminals.
  std::optional<Json> to_event(const Json& message) {
    // Reads `secrets`, so the caller holds `mu`.
    if (!message.is_object()) return std::nullopt;
    const auto secret = message.find("secret");
    if (secret == message.end() || !secret->is_string()) return std::nullopt;
    const auto terminal = secrets.find(secret->get<std::string>());
    if (terminal == secrets.end()) return std::nullopt;
    const auto agent = message.find("agent");
    const auto name = message.find("event");
    if (agent == message.end() || !agent->is_string() || name == message.end() ||
        !name->is_string()) {
      return std::nullopt;
    }
    // The id comes from the secret's entry, not from the message, so a hook cannot name another
    // terminal.
    Json event = {{"id", terminal->second}, {"agent", *agent}, {"event", *name}};
    // Optional fields: one that is absent or not a string is left out, and the event still goes
    // through.
    for (const char* key : {"sessionId", "prompt", "message", "tool", "kind", "reason"}) {
      const auto it = message.find(key);
      if (it != message.end() && it->is_string()) event[key] = *it;
    }
    return event;
  }

  void drop_late() {
    std::lock_guard lock(mu);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->second.request == 0 && it->second.deadline <= now) {
        ::close(it->first);
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }
};

AgentEvents::AgentEvents(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
AgentEvents::~AgentEvents() = default;

std::string AgentEvents::default_folder() {
  const fs::path base = fs::path(g_get_user_runtime_dir()) / "kelvra-workspace";
  // The process id as the folder name is what remove_stale() later reads back to see whether the
  // owner still runs.
  return (base / std::to_string(::getpid())).string();
}

std::unique_ptr<AgentEvents> AgentEvents::start(const std::string& folder,
                                                const std::string& hook_program,
                                                const std::vector<std::string>& agent_programs) {
  auto impl = std::make_unique<Impl>();
  const fs::path dir(folder);
  sockaddr_un addr{};
  const std::string socket = (dir / "events.sock").string();
  // The path needs room for its closing zero byte, so a length equal to the array is already too
  // long. The parent is made first, because mkdir creates one level only.
  if (socket.size() >= sizeof addr.sun_path || !private_folder(dir.parent_path()) ||
      !private_folder(dir)) {
    std::fprintf(stderr, "agent events are off: cannot make the private folder %s\n",
                 folder.c_str());
    return nullptr;
  }
  // From here on, a failed return removes the folder through Impl's destructor.
  impl->folder = dir;
  remove_stale(dir.parent_path(), dir);
  ::unlink(socket.c_str());
  impl->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket.c_str(), socket.size());
  // The mode is narrowed before listen(), so nobody can connect while it is still wider. The steps
  // stop at the first failure, which leaves its errno for the message.
  if (impl->listen_fd < 0 ||
      ::bind(impl->listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(socket.c_str(), 0600) != 0 || ::listen(impl->listen_fd, 64) != 0 ||
      ::pipe2(impl->wake, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "agent events are off: %s\n", std::strerror(errno));
    return nullptr;
  }
  impl->socket = socket;
  if (is_executable_file(hook_program)) {
    const fs::path launchers = dir / "launchers";
    std::error_code ec;
    fs::create_directory(launchers, ec);
    bool linked = !ec;
    for (const auto& program : agent_programs) {
      if (program.empty() || program.find('/') != std::string::npos) continue;
      // One link that fails, also for a name listed twice, leaves `linked` false, and no terminal
      // is then given the launchers.
      fs::create_symlink(hook_program, launchers / program, ec);
      linked = linked && !ec;
    }
    std::ofstream(dir / "env.sh") << kPathGuard << "\n";
    if (linked) impl->launchers = launchers.string();
  }
  // The thread keeps a plain pointer: moving the unique_ptr does not move the Impl, and its
  // destructor joins the thread before the object goes.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->loop(); });
  return std::unique_ptr<AgentEvents>(new AgentEvents(std::move(impl)));
}

SessionEnv AgentEvents::environment_for(std::uint64_t id) {
  SessionEnv env;
  const std::string secret = random_secret();
  {
    std::lock_guard lock(impl_->mu);
    // Registered before the environment is handed out, so the terminal's first hook is already
    // known.
    impl_->secrets[secret] = id;
  }
  // A hook waits for the user's answer from the desktop at most a little less than the
  // agents give it (the launchers ask for 600 s), and ends at once when the user answers in
  // the terminal (input()).
  env.vars = {{"KELVRA_AGENT_EVENTS", impl_->socket},
              {"KELVRA_AGENT_SECRET", secret},
              {"KELVRA_AGENT_ANSWER_MS", "590000"}};
  if (!impl_->launchers.empty()) {
    env.vars.emplace_back("KELVRA_AGENT_LAUNCHERS", impl_->launchers);
    env.vars.emplace_back("ENV", (impl_->folder / "env.sh").string());
    env.path_prefix = impl_->launchers;
    // With launchers in /r/l and PATH=/usr/bin, the guard sets /r/l:/usr/bin. At the next prompt
    // PATH already starts with /r/l, so it is not added again.
    env.prompt_command = kPathGuard;
  }
  return env;
}

void AgentEvents::set_listener(Listener listener) {
  // An event whose listener was copied before this call may still reach the old one.
  std::lock_guard lock(impl_->mu);
  impl_->listener = std::move(listener);
}

bool AgentEvents::answer(std::uint64_t request_id, const std::string& decision) {
  std::lock_guard lock(impl_->mu);
  for (auto& [fd, c] : impl_->connections) {
    // Zero marks connections still sending their line, so it never matches as a request.
    if (c.request != request_id || request_id == 0) continue;
    const std::string line = Json{{"decision", decision}}.dump() + "\n";
    const bool sent =
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    // The channel's thread sees the connection end and closes it.
    ::shutdown(fd, SHUT_RDWR);
    // The entry stays for the thread to remove, since it may be polling this descriptor. The
    // largest value marks it answered: being non-zero, it makes read_from() close the connection.
    c.request = ~std::uint64_t{0};
    return sent;
  }
  return false;
}

void AgentEvents::input(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  // No early return here, as several hooks of one terminal may be waiting at once.
  for (auto& [fd, c] : impl_->connections) {
    if (c.request == 0 || c.terminal != id) continue;
    const std::string line = Json{{"decision", ""}}.dump() + "\n";
    (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_RDWR);
    c.request = ~std::uint64_t{0};  // answered: no later answer reaches it
  }
}

const std::string& AgentEvents::socket_path() const {
  return impl_->socket;
}
const std::string& AgentEvents::launchers() const {
  // Empty when the launchers were left out.
  return impl_->launchers;
}

}  // namespace kelvra
