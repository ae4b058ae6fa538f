#include "git/git_repo.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "app/command.h"
#include "common/errors.h"
#include "git/git_runner.h"
#include "process/cancel_token.h"

namespace kelvra {

GitRepo open_git_repo(const std::string& project_path) {
  GitRepo repo;
  repo.dir = normalize_root(project_path);
  auto root = find_git_root(repo.dir);
  if (!root) throw CommandError("Project is not a git repository");
  repo.root = std::move(*root);
  return repo;
}

GitRepoQueue::Turn::Turn(Turn&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)), root_(std::move(other.root_)) {}

GitRepoQueue::Turn::~Turn() {
  if (queue_ != nullptr) queue_->release(root_);
}

GitRepoQueue::Turn GitRepoQueue::wait_turn(const std::string& root, const CancelToken* cancel) {
  std::unique_lock lock(mu_);
  Line& line = lines_[root];
  const auto ticket = line.next_ticket++;
  ++line.waiting;
  while (line.serving != ticket) {
    if (cancel != nullptr && cancel->cancelled()) {
      // Give up the place; release() skips the ticket when its turn comes. Someone ahead
      // still holds the repository, so the line is not empty now.
      line.abandoned.insert(ticket);
      --line.waiting;
      throw Cancelled();
    }
    // The token has no way to wake a condition variable; look at it a few times a second.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
  return Turn(this, root);
}

void GitRepoQueue::release(const std::string& root) {
  {
    std::lock_guard lock(mu_);
    Line& line = lines_[root];
    ++line.serving;
    while (line.abandoned.erase(line.serving) > 0) ++line.serving;
    if (--line.waiting == 0) lines_.erase(root);
  }
  changed_.notify_all();
}

std::size_t GitRepoQueue::queued(const std::string& root) {
  std::lock_guard lock(mu_);
  const auto it = lines_.find(root);
  return it == lines_.end() ? 0 : it->second.waiting;
}

GitRepoQueue& git_repo_queue(const CommandContext& ctx) {
  if (ctx.state.git_repos == nullptr) throw std::logic_error("No Git repository queue");
  return *ctx.state.git_repos;
}

}  // namespace kelvra
