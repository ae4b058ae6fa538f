#include "git/git_repo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/command.h"
#include "common/errors.h"
#include "git/git_runner.h"
#include "process/cancel_token.h"

namespace kelvra {
namespace {

// How often a caller waiting for another process's lock tries again. flock() has no
// waiting form that a cancel could interrupt, so the wait is a try every so often.
constexpr int kLockRetryMs = 50;

// Opens (creating it when missing) the lock file as a regular file, without following a
// link and without waiting on a FIFO; an invalid descriptor when that cannot be done.
UniqueFd open_lock_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return fd;
}

// True when `fd` is still the file at `path` (nobody removed or replaced it meanwhile).
bool still_at(int fd, const std::string& path) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Sleeps for one retry period, or less when `cancel` is cancelled meanwhile.
void pause_for_retry(const CancelToken* cancel) {
  if (cancel == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
    return;
  }
  pollfd p{cancel->fd(), POLLIN, 0};
  ::poll(&p, 1, kLockRetryMs);
}

}  // namespace

GitRepo open_git_repo(const std::string& project_path) {
  GitRepo repo;
  repo.dir = normalize_root(project_path);
  auto root = find_git_root(repo.dir);
  if (!root) throw CommandError("Project is not a git repository");
  repo.root = std::move(*root);
  return repo;
}

std::optional<std::string> git_dir_of(const GitRepo& repo) {
  CapturedOutput out;
  try {
    out = run_git_output(repo.root, {"rev-parse", "--absolute-git-dir"});
  } catch (const CommandError&) {
    return std::nullopt;
  }
  // One path and one line break; only that line break is removed.
  std::string dir = std::move(out.out);
  if (!dir.empty() && dir.back() == '\n') dir.pop_back();
  if (!out.success || dir.empty() || dir.front() != '/') return std::nullopt;
  return dir;
}

GitRepoQueue::Turn::Turn(Turn&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)),
      root_(std::move(other.root_)),
      lock_(std::move(other.lock_)) {}

GitRepoQueue::Turn::~Turn() {
  // The other processes' turn first (closing drops the lock), then this process's.
  lock_.close();
  if (queue_ != nullptr) queue_->release(root_);
}

GitRepoQueue::Turn GitRepoQueue::wait_turn(const std::string& root, const CancelToken* cancel,
                                           const std::string& lock_file_path) {
  {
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
  }
  // Constructed before the file is locked: leaving by an exception hands the turn on.
  Turn turn(this, root);
  if (!lock_file_path.empty()) lock_file(turn, lock_file_path, cancel);
  return turn;
}

void GitRepoQueue::lock_file(Turn& turn, const std::string& path, const CancelToken* cancel) {
  UniqueFd fd = open_lock_file(path);
  bool counted = false;
  const auto uncount = [&] {
    if (!counted) return;
    std::lock_guard lock(mu_);
    --lines_[turn.root_].lock_waits;
    counted = false;
  };
  while (fd.valid()) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      // Someone may have removed or replaced the file between the open and the lock; a
      // lock on a file nobody else can open any more excludes no one.
      if (still_at(fd.get(), path)) break;
      fd = open_lock_file(path);
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      fd.reset();
      break;
    }
    if (!counted) {
      std::lock_guard lock(mu_);
      ++lines_[turn.root_].lock_waits;
      counted = true;
    }
    if (cancel != nullptr && cancel->cancelled()) {
      uncount();
      throw Cancelled();
    }
    pause_for_retry(cancel);
  }
  uncount();
  turn.lock_ = std::move(fd);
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

std::size_t GitRepoQueue::waiting_for_lock(const std::string& root) {
  std::lock_guard lock(mu_);
  const auto it = lines_.find(root);
  return it == lines_.end() ? 0 : it->second.lock_waits;
}

GitRepoQueue& git_repo_queue(const CommandContext& ctx) {
  if (ctx.state.git_repos == nullptr) throw std::logic_error("No Git repository queue");
  return *ctx.state.git_repos;
}

GitRepoQueue::Turn take_repo_turn(const CommandContext& ctx, const GitRepo& repo,
                                  const CancelToken* cancel) {
  GitRepoQueue& queue = git_repo_queue(ctx);
  const auto git_dir = git_dir_of(repo);
  return queue.wait_turn(repo.root, cancel,
                         git_dir ? *git_dir + "/" + kTurnLockFile : std::string());
}

}  // namespace kelvra
