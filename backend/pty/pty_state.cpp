#include "pty/pty_state.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "pty/pty_command.h"
#include "pty/pty_session.h"
#include "pty/pty_session_members.h"
#include "pty/pty_spawn.h"

namespace kelvra {

const std::size_t PtyState::kOutputLimit = PtySession::kOutputLimit;
const std::size_t PtyState::kTakeLimit = PtySession::kTakeLimit;
const std::size_t PtyState::kNoticeLimit = PtySession::kNoticeLimit;

void to_json(Json& j, const AttachedSession& a) {
  j = Json::object();
  j["id"] = a.id;
  j["screen"] = a.screen;
  j["rows"] = a.rows;
  j["cols"] = a.cols;
  j["cwd"] = a.cwd ? Json(*a.cwd) : Json(nullptr);
  j["ended"] = a.ended;
  j["exitCode"] = a.exit_code ? Json(*a.exit_code) : Json(nullptr);
}

void to_json(Json& j, const OutputPiece& p) {
  j = Json::object();
  j["seq"] = p.seq;
  j["data"] = p.data;
}

struct PtyState::Impl {
  using Clock = std::chrono::steady_clock;

  // One session with what the table knows about it.
  struct Slot {
    std::shared_ptr<PtySession> session;  // null once closed
    std::uint64_t owner = 0;              // the page that holds it
    std::optional<std::string> terminal_id;
    std::optional<std::string> cwd;
    std::optional<Clock::time_point> detached_until;  // its page went away; closed then
  };

  explicit Impl(std::chrono::milliseconds grace) : detach_grace(grace) {}

  const std::chrono::milliseconds detach_grace;
  std::mutex mu;
  // Slot i holds session i; slots are never reused.
  std::vector<Slot> slots;
  // Closed sessions whose shell has not been reaped yet (their threads still run).
  std::vector<std::shared_ptr<PtySession>> closing;
  std::shared_ptr<OutputNotifier> notifier = std::make_shared<OutputNotifier>();
  std::function<SessionEnv(std::uint64_t id)> session_env;
  // Closes detached sessions whose grace has passed; started with the first detachment.
  std::thread janitor;
  std::condition_variable janitor_cv;
  bool stopping = false;

  PtySession& live(std::uint64_t id) {
    if (id >= slots.size()) throw CommandError("PTY instance not found");
    if (!slots[id].session) throw CommandError("PTY instance is closed");
    return *slots[id].session;
  }

  void close_locked(std::uint64_t id) {
    if (id >= slots.size() || !slots[id].session) return;
    std::shared_ptr<PtySession> session = std::move(slots[id].session);
    slots[id] = Slot{};
    session->begin_close();
    sweep_locked();
    closing.push_back(std::move(session));
  }

  void janitor_loop() {
    std::unique_lock lock(mu);
    while (!stopping) {
      std::optional<Clock::time_point> next;
      const auto now = Clock::now();
      for (std::uint64_t id = 0; id < slots.size(); ++id) {
        const auto& until = slots[id].detached_until;
        if (!until || !slots[id].session) continue;
        if (*until <= now) {
          close_locked(id);
        } else if (!next || *until < *next) {
          next = *until;
        }
      }
      if (next) {
        janitor_cv.wait_until(lock, *next);
      } else {
        janitor_cv.wait(lock);
      }
    }
  }

  // Joins the threads of closed sessions that have finished.
  void sweep_locked() {
    std::erase_if(closing, [](const std::shared_ptr<PtySession>& s) {
      if (!s->finished()) return false;
      s->join();
      return true;
    });
  }
};

PtyState::PtyState(std::chrono::milliseconds detach_grace)
    : impl_(std::make_unique<Impl>(detach_grace)) {}

PtyState::~PtyState() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->janitor_cv.notify_all();
  if (impl_->janitor.joinable()) impl_->janitor.join();
  close_all();
  impl_->notifier->set(nullptr);
  impl_->notifier->set_foreground(nullptr);
  impl_->notifier->set_exit(nullptr);
}

void PtyState::set_session_env(std::function<SessionEnv(std::uint64_t id)> provider) {
  std::lock_guard lock(impl_->mu);
  impl_->session_env = std::move(provider);
}

void PtyState::close_all() {
  std::vector<std::shared_ptr<PtySession>> all;
  {
    std::lock_guard lock(impl_->mu);
    for (auto& slot : impl_->slots) {
      if (slot.session) all.push_back(std::move(slot.session));
    }
    for (auto& s : impl_->closing) all.push_back(std::move(s));
    impl_->closing.clear();
  }
  // Hang everything up at once, then wait until every session has ended.
  for (auto& s : all) s->begin_close();
  for (auto& s : all) s->join();
}

std::uint64_t PtyState::create(const std::optional<std::string>& cwd, std::uint64_t owner,
                               const std::optional<std::string>& terminal_id, std::uint16_t rows,
                               std::uint16_t cols) {
  if (rows == 0 || cols == 0) throw CommandError("A terminal needs at least one row and column");
  // The session's id is taken before its shell starts, so that its environment can name it;
  // a slot whose shell fails to start stays empty, like a closed one.
  std::uint64_t id;
  std::function<SessionEnv(std::uint64_t id)> provider;
  {
    std::lock_guard lock(impl_->mu);
    id = impl_->slots.size();
    impl_->slots.emplace_back();
    provider = impl_->session_env;
  }
  SpawnedPty child;
  try {
    const SessionEnv extra = provider ? provider(id) : SessionEnv{};
    const ShellCommand command = build_shell_command(cwd, &extra);
    child = spawn_on_pty(command, rows, cols);
  } catch (...) {
    // A shell that never started takes no id, unless later sessions took theirs meanwhile.
    std::lock_guard lock(impl_->mu);
    if (impl_->slots.size() == id + 1) impl_->slots.pop_back();
    throw;
  }
  std::lock_guard lock(impl_->mu);
  std::shared_ptr<PtySession> session;
  try {
    session = std::make_shared<PtySession>(id, child, rows, cols, impl_->notifier);
  } catch (...) {
    // Nothing may survive a failed create: end the fresh shell and whatever it has started
    // already, then reap it.
    ::close(child.master);
    signal_session(child.pid, {SIGKILL});
    int status;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw;
  }
  impl_->slots[id] = Impl::Slot{std::move(session), owner, terminal_id, cwd, std::nullopt};
  impl_->sweep_locked();
  return id;
}

std::optional<AttachedSession> PtyState::attach(const std::string& terminal_id,
                                                std::uint64_t owner) {
  std::lock_guard lock(impl_->mu);
  // The newest session of that terminal (an older one may still be live if a page made a
  // second before it closed the first).
  for (std::uint64_t id = impl_->slots.size(); id-- > 0;) {
    Impl::Slot& slot = impl_->slots[id];
    if (!slot.session || slot.terminal_id != terminal_id) continue;
    if (!slot.detached_until && slot.owner != owner) return std::nullopt;
    slot.owner = owner;
    slot.detached_until.reset();
    ScreenSnapshot screen = slot.session->take_screen();
    AttachedSession attached;
    attached.id = id;
    attached.screen = std::move(screen.text);
    attached.rows = screen.rows;
    attached.cols = screen.cols;
    attached.cwd = slot.cwd;
    if (const auto exit = slot.session->shell_exit()) {
      attached.ended = true;
      attached.exit_code = exit->code;
    }
    return attached;
  }
  return std::nullopt;
}

void PtyState::release_owned_by(std::uint64_t owner) {
  std::lock_guard lock(impl_->mu);
  const auto until = Impl::Clock::now() + impl_->detach_grace;
  bool kept = false;
  for (std::uint64_t id = 0; id < impl_->slots.size(); ++id) {
    Impl::Slot& slot = impl_->slots[id];
    if (!slot.session || slot.owner != owner || slot.detached_until) continue;
    if (!slot.terminal_id) {
      impl_->close_locked(id);
      continue;
    }
    slot.detached_until = until;
    kept = true;
  }
  if (!kept) return;
  if (!impl_->janitor.joinable()) {
    impl_->janitor = std::thread([impl = impl_.get()] { impl->janitor_loop(); });
  }
  impl_->janitor_cv.notify_all();
}

OutputPiece PtyState::take(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size()) throw CommandError("PTY instance not found");
  if (!impl_->slots[id].session) return {};
  return impl_->slots[id].session->take_output();
}

std::optional<OutputNotice> PtyState::take_notice(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size() || !impl_->slots[id].session) return std::nullopt;
  PtySession& session = *impl_->slots[id].session;
  if (impl_->slots[id].terminal_id) return session.take_notice();
  // Nobody is known to draw the notices of a session without a terminal: its reads get
  // all of its output.
  if (session.queued_bytes() == 0) return std::nullopt;
  OutputNotice notice;
  notice.more = true;
  return notice;
}

void PtyState::write(std::uint64_t id, std::string_view data) {
  std::lock_guard lock(impl_->mu);
  impl_->live(id).write(data);
}

void PtyState::resize(std::uint64_t id, std::uint16_t rows, std::uint16_t cols) {
  std::lock_guard lock(impl_->mu);
  impl_->live(id).resize(rows, cols);
}

void PtyState::close(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  impl_->close_locked(id);
}

void PtyState::close_owned_by(std::uint64_t owner) {
  std::lock_guard lock(impl_->mu);
  for (std::uint64_t id = 0; id < impl_->slots.size(); ++id) {
    if (impl_->slots[id].session && impl_->slots[id].owner == owner) impl_->close_locked(id);
  }
}

void PtyState::set_output_listener(std::function<void(std::uint64_t id)> listener) {
  impl_->notifier->set(std::move(listener));
}

std::optional<ForegroundProcess> PtyState::foreground(std::uint64_t id) {
  std::shared_ptr<PtySession> session;
  {
    std::lock_guard lock(impl_->mu);
    if (id >= impl_->slots.size()) throw CommandError("PTY instance not found");
    session = impl_->slots[id].session;
  }
  // The process table is read without holding the table.
  return session ? session->foreground() : std::nullopt;
}

void PtyState::set_foreground_listener(
    std::function<void(std::uint64_t id, const std::optional<ForegroundProcess>&)> listener) {
  impl_->notifier->set_foreground(std::move(listener));
}

void PtyState::set_exit_listener(
    std::function<void(std::uint64_t id, std::optional<int> code)> listener) {
  if (!listener) {
    impl_->notifier->set_exit(nullptr);
    return;
  }
  impl_->notifier->set_exit(
      [listener = std::move(listener)](std::uint64_t id, const ShellExit& exit) {
        listener(id, exit.code);
      });
}

std::size_t PtyState::queued_bytes(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size() || !impl_->slots[id].session) return 0;
  return impl_->slots[id].session->queued_bytes();
}

std::optional<int> PtyState::shell_pid(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size() || !impl_->slots[id].session) return std::nullopt;
  return impl_->slots[id].session->pid();
}

}  // namespace kelvra
