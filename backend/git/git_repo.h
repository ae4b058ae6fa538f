#pragma once
// A project folder opened as a Git repository, and the queue that makes state-changing
// operations on one repository run one at a time.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace kelvra {

class CancelToken;
struct CommandContext;

// A project folder inside a Git work tree.
struct GitRepo {
  std::string dir;   // the canonical project directory
  std::string root;  // the canonical root of the work tree that holds it
};

// Canonicalises `project_path` (normalize_root's errors) and finds its work tree's root;
// throws CommandError "Project is not a git repository" outside one.
GitRepo open_git_repo(const std::string& project_path);

// One queue per repository (keyed by the canonical work-tree root) for the operations that
// change it: a fetch, a switch and two merges from two windows run one after another, each
// seeing the state the previous one left. Read-only queries never take a place, so they do
// not wait behind a long fetch. Safe to use from any thread.
class GitRepoQueue {
 public:
  GitRepoQueue() = default;
  GitRepoQueue(const GitRepoQueue&) = delete;
  GitRepoQueue& operator=(const GitRepoQueue&) = delete;

  // The right to change one repository, held from construction to destruction.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    friend class GitRepoQueue;
    Turn(GitRepoQueue* queue, std::string root) : queue_(queue), root_(std::move(root)) {}
    GitRepoQueue* queue_;
    std::string root_;
  };

  // Waits until no other Turn of `root` is held and returns this caller's. Callers are
  // served in arrival order. With `cancel`, a cancelled token ends the wait: throws
  // Cancelled, and the caller never holds the repository.
  Turn wait_turn(const std::string& root, const CancelToken* cancel = nullptr);

  // How many callers hold or wait for `root` (for tests).
  std::size_t queued(const std::string& root);

 private:
  struct Line {
    unsigned long long next_ticket = 0;
    unsigned long long serving = 0;
    std::size_t waiting = 0;                 // the holder and the waiters
    std::set<unsigned long long> abandoned;  // tickets of waiters that were cancelled
  };
  void release(const std::string& root);

  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, Line> lines_;
};

// The process-wide queue the command context carries.
GitRepoQueue& git_repo_queue(const CommandContext& ctx);

}  // namespace kelvra
