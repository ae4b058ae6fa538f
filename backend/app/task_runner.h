#pragma once
// Where task commands run: each on a thread of its own, so that a long install or download
// neither freezes the windows nor takes a worker from the quick commands. A task is named
// by the page that started it (its origin) and an id the page chose, so that this page, and
// only this page, can cancel it; a page that goes away cancels all of its tasks.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "process/cancel_token.h"

namespace kelvra {

class TaskRunner {
 public:
  TaskRunner() = default;
  ~TaskRunner();  // cancel_all_and_wait()
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Runs `work` on a new thread with a fresh token, which cancel() and its friends cancel.
  // `work` must not throw. Throws CommandError when no thread can be started.
  void start(std::uint64_t owner, std::string id,
             std::function<void(std::shared_ptr<CancelToken>)> work);
  // Cancels the running task `id` of `owner`; false when there is none (it may have just
  // finished). An empty id names no task.
  bool cancel(std::uint64_t owner, const std::string& id);
  // Cancels every running task of `owner`.
  void cancel_owned_by(std::uint64_t owner);
  // Cancels every running task and returns once all of them have returned.
  void cancel_all_and_wait();
  // How many tasks are running.
  std::size_t running();

 private:
  struct Entry {
    std::uint64_t owner;
    std::string id;
    std::shared_ptr<CancelToken> token;
  };
  std::mutex mu_;
  std::condition_variable idle_;
  std::list<Entry> running_;
};

}  // namespace kelvra
