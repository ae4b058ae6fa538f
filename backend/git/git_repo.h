#pragma once
// A project folder opened as a Git repository, and the queue that makes state-changing
// operations on one repository run one at a time, in this process and across processes.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/unique_fd.h"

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

// The Git folder of the work tree (`.git`, or the folder Git keeps for a linked worktree),
// absolute; nothing when Git does not name one.
std::optional<std::string> git_dir_of(const GitRepo& repo);

// The file whose lock is a work tree's turn across processes, in its Git folder: every
// process that acts on the repository (two app windows, the app and `invoke`, whatever
// their data folders) finds the same file from the repository alone, Git leaves files it
// does not know there alone, and the file goes away with the repository. The name has no
// ".lock" ending, so that tools which clear Git's stale lock files leave it be.
inline constexpr const char* kTurnLockFile = "kelvra-workspace-turn";

// One queue per repository (keyed by the canonical work-tree root) for the operations that
// change it: a fetch, a switch and two merges from two windows run one after another, each
// seeing the state the previous one left. Read-only queries never take a place, so they do
// not wait behind a long fetch. Safe to use from any thread.
//
// Within this process callers are served in arrival order. A turn taken with a lock file
// then also holds an exclusive lock (flock) on that file for as long as it lasts, so that
// other processes using the same file wait too; the kernel drops the lock when a process
// ends, so a crashed process never leaves a repository locked.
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
    UniqueFd lock_;  // the locked file, when there is one
  };

  // Waits until no other Turn of `root` is held and returns this caller's. With `lock_file`,
  // then also waits for that file's lock (creating the file when missing); a file that
  // cannot be opened as a regular file (a read-only Git folder, something else in its
  // place) leaves only this process's order. With `cancel`, a cancelled token ends either
  // wait: throws Cancelled, and the caller never holds the repository.
  Turn wait_turn(const std::string& root, const CancelToken* cancel = nullptr,
                 const std::string& lock_file = {});

  // How many callers hold or wait for `root` in this process (for tests).
  std::size_t queued(const std::string& root);
  // How many callers of this process wait for the lock file of `root`, held by someone else
  // (for tests).
  std::size_t waiting_for_lock(const std::string& root);

 private:
  struct Line {
    unsigned long long next_ticket = 0;
    unsigned long long serving = 0;
    std::size_t waiting = 0;                 // the holder and the waiters
    std::size_t lock_waits = 0;              // the holder, while it waits for the file
    std::set<unsigned long long> abandoned;  // tickets of waiters that were cancelled
  };
  void release(const std::string& root);
  void lock_file(Turn& turn, const std::string& path, const CancelToken* cancel);

  std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, Line> lines_;
};

// The process-wide queue the command context carries.
GitRepoQueue& git_repo_queue(const CommandContext& ctx);

// The turn on `repo` for a state-changing command: its place in the process-wide queue and
// the lock file in its Git folder. `cancel` (may be null) ends the wait with Cancelled.
GitRepoQueue::Turn take_repo_turn(const CommandContext& ctx, const GitRepo& repo,
                                  const CancelToken* cancel = nullptr);

}  // namespace kelvra
