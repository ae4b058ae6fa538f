/*
 * Keeps a list of running tasks, each on a detached thread that removes its own entry when its
 * work returns. Cancelling only signals a token; the work itself has to notice it and return. The
 * mutex guards the list and is not held while work runs.
 */
#include "app/task_runner.h"

#include <system_error>
#include <thread>

#include "common/errors.h"

namespace kelvra {

TaskRunner::~TaskRunner() {
  cancel_all_and_wait();
}

void TaskRunner::start(std::uint64_t owner, std::string id,
                       std::function<void(std::shared_ptr<CancelToken>)> work) {
  auto token = std::make_shared<CancelToken>();
  std::list<Entry>::iterator entry;
  {
    std::lock_guard lock(mu_);
    // Listed before the thread starts, so the task can be cancelled at once. List iterators stay
    // valid while other tasks come and go.
    entry = running_.insert(running_.end(), Entry{owner, std::move(id), token});
  }
  try {
    std::thread([this, entry, token, work = std::move(work)] {
      work(token);
      std::lock_guard lock(mu_);
      running_.erase(entry);
      // Notified under the lock: once a waiter sees the list empty, no task touches this
      // runner again.
      idle_.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    std::lock_guard lock(mu_);
    // No thread will remove this entry, and cancel_all_and_wait() would wait for it forever.
    running_.erase(entry);
    throw_os_error(e.code().value());
  }
}

bool TaskRunner::cancel(std::uint64_t owner, const std::string& id) {
  if (id.empty()) return false;
  std::lock_guard lock(mu_);
  for (auto& e : running_) {
    if (e.owner == owner && e.id == id) {
      e.token->cancel();
      return true;
    }
  }
  return false;
}

void TaskRunner::cancel_owned_by(std::uint64_t owner) {
  std::lock_guard lock(mu_);
  for (auto& e : running_) {
    if (e.owner == owner) e.token->cancel();
  }
}

void TaskRunner::cancel_all_and_wait() {
  std::unique_lock lock(mu_);
  for (auto& e : running_) e.token->cancel();
  // Waiting releases the mutex, which the finishing tasks need to remove themselves.
  idle_.wait(lock, [this] { return running_.empty(); });
}

std::size_t TaskRunner::running() {
  std::lock_guard lock(mu_);
  return running_.size();
}

}  // namespace kelvra
