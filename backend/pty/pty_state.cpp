#include "pty/pty_state.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "common/errors.h"
#include "pty/pty_command.h"
#include "pty/pty_session.h"
#include "pty/pty_session_members.h"
#include "pty/pty_spawn.h"

namespace kelvra {

const std::size_t PtyState::kOutputLimit = PtySession::kOutputLimit;

struct PtyState::Impl {
  std::mutex mu;
  // Slot i holds session i, or null once it is closed; slots are never reused.
  std::vector<std::shared_ptr<PtySession>> slots;
  // Closed sessions whose shell has not been reaped yet (their threads still run).
  std::vector<std::shared_ptr<PtySession>> closing;
  std::shared_ptr<OutputNotifier> notifier = std::make_shared<OutputNotifier>();

  PtySession& live(std::uint64_t id) {
    if (id >= slots.size()) throw CommandError("PTY instance not found");
    if (!slots[id]) throw CommandError("PTY instance is closed");
    return *slots[id];
  }

  void close_locked(std::uint64_t id) {
    if (id >= slots.size() || !slots[id]) return;
    std::shared_ptr<PtySession> session = std::move(slots[id]);
    slots[id].reset();
    session->begin_close(false);
    sweep_locked();
    closing.push_back(std::move(session));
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

PtyState::PtyState() : impl_(std::make_unique<Impl>()) {}

PtyState::~PtyState() {
  close_all();
  impl_->notifier->set(nullptr);
}

void PtyState::close_all() {
  std::vector<std::shared_ptr<PtySession>> all;
  {
    std::lock_guard lock(impl_->mu);
    for (auto& slot : impl_->slots) {
      if (slot) all.push_back(std::move(slot));
    }
    for (auto& s : impl_->closing) all.push_back(std::move(s));
    impl_->closing.clear();
  }
  // Hang everything up at once, then wait until every session has ended.
  for (auto& s : all) s->begin_close(true);
  for (auto& s : all) s->join();
}

std::uint64_t PtyState::create(const std::optional<std::string>& cwd, std::uint64_t owner) {
  const ShellCommand command = build_shell_command(cwd);
  const SpawnedPty child = spawn_on_pty(command, 24, 80);
  std::lock_guard lock(impl_->mu);
  const std::uint64_t id = impl_->slots.size();
  impl_->slots.reserve(impl_->slots.size() + 1);
  std::shared_ptr<PtySession> session;
  try {
    session = std::make_shared<PtySession>(id, owner, child, impl_->notifier);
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
  impl_->slots.push_back(std::move(session));
  impl_->sweep_locked();
  return id;
}

std::string PtyState::read(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size()) throw CommandError("PTY instance not found");
  if (!impl_->slots[id]) return {};
  return impl_->slots[id]->take_output();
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
    if (impl_->slots[id] && impl_->slots[id]->owner() == owner) impl_->close_locked(id);
  }
}

void PtyState::set_output_listener(std::function<void(std::uint64_t id)> listener) {
  impl_->notifier->set(std::move(listener));
}

std::size_t PtyState::queued_bytes(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size() || !impl_->slots[id]) return 0;
  return impl_->slots[id]->queued_bytes();
}

std::optional<int> PtyState::shell_pid(std::uint64_t id) {
  std::lock_guard lock(impl_->mu);
  if (id >= impl_->slots.size() || !impl_->slots[id]) return std::nullopt;
  return impl_->slots[id]->pid();
}

}  // namespace kelvra
