/*
 * Checks the line that GitRepoQueue keeps for each repository and the lock file that extends it to
 * other processes. A test holds the repository with a Turn or with OtherProcess, starts waiters on
 * threads, and then releases or cancels. Before each such step it polls queued() or
 * waiting_for_lock() until the waiter has reached its place; without that, the outcome would
 * depend on thread scheduling. Destroying a Turn is what passes the repository on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "git/git_repo.h"
#include "process/cancel_token.h"
#include "support/bounded_wait.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using testing::BoundedThread;
using testing::eventually;
using testing::TempDir;

// Another process that holds the lock of `path` until release() (or until it goes).
class OtherProcess {
 public:
  explicit OtherProcess(const std::string& path) {
    // `locked` carries one byte from the child saying whether it got the lock. Nothing is ever
    // written to `release`: the child blocks reading it until the parent closes its end.
    int locked[2];
    int release[2];
    if (::pipe(locked) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only system calls from here on: this process has other threads. The ends this
      // side does not use are closed, so that the parent closing its end is seen.
      ::close(locked[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
      const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      (void)!::write(locked[1], &ok, 1);
      char c;
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    release_ = release[1];
    // Starts as 'n' so that a child that dies before writing counts as a failure.
    char ok = 'n';
    (void)!::read(locked[0], &ok, 1);
    ::close(locked[0]);
    if (ok != 'y') throw std::runtime_error("the other process could not lock " + path);
  }
  ~OtherProcess() { release(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  // Closing the pipe ends the child's read, and its exit drops the lock. Waiting for that exit
  // means the lock is free on return. Setting pid_ to -1 makes a second call, such as the
  // destructor's, do nothing.
  void release() {
    if (pid_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(GitRepoQueue, OneRepositoryServesItsCallersOneAtATimeInArrivalOrder) {
  GitRepoQueue queue;
  std::vector<int> order;
  std::mutex order_mu;
  // Held through a pointer so that reset() can end the turn at a chosen moment.
  auto first = std::make_unique<GitRepoQueue::Turn>(queue.wait_turn("/r"));
  std::vector<BoundedThread> waiters;
  waiters.reserve(3);
  // queued() counts the holder as well, so waiter 0 brings it to 2, waiter 1 to 3 and waiter 2 to
  // 4.
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back("waiter " + std::to_string(i), [&, i] {
      const auto turn = queue.wait_turn("/r");
      // Taken after the turn and so released before it: each number is recorded while its thread
      // still has the repository, which makes `order` the order of service.
      std::lock_guard lock(order_mu);
      order.push_back(i);
    });
    // Each waiter takes its place before the next starts.
    EXPECT_TRUE(eventually([&] { return queue.queued("/r") == static_cast<std::size_t>(i) + 2; }));
  }
  // Another repository does not wait behind this one.
  { const auto other = queue.wait_turn("/other"); }
  {
    std::lock_guard lock(order_mu);
    EXPECT_TRUE(order.empty());
  }
  first.reset();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(queue.queued("/r"), 0u);
}

TEST(GitRepoQueue, ACancelledWaiterLeavesTheLineAndTheNextOneIsServed) {
  GitRepoQueue queue;
  auto held = std::make_unique<GitRepoQueue::Turn>(queue.wait_turn("/r"));
  CancelToken token;
  std::atomic<bool> cancelled{false};
  BoundedThread a("the cancelled waiter", [&] {
    try {
      const auto turn = queue.wait_turn("/r", &token);
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  EXPECT_TRUE(eventually([&] { return queue.queued("/r") == 2; }));
  std::atomic<bool> served{false};
  BoundedThread b("the next waiter", [&] {
    const auto turn = queue.wait_turn("/r");
    served = true;
  });
  EXPECT_TRUE(eventually([&] { return queue.queued("/r") == 3; }));
  // Cancelled while `held` still has the repository, so the first waiter can only leave by the
  // exception, and its leaving must not let the second one in.
  token.cancel();
  a.join();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(served);
  held.reset();
  b.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(queue.queued("/r"), 0u);
}

TEST(GitRepoQueue, ATurnWithALockFileWaitsForAnotherProcessHoldingIt) {
  TempDir dir;
  const std::string lock = dir / "turn";
  GitRepoQueue queue;
  auto other = std::make_unique<OtherProcess>(lock);
  std::atomic<bool> served{false};
  BoundedThread waiter("the waiter", [&] {
    const auto turn = queue.wait_turn("/r", nullptr, lock);
    served = true;
  });
  // The waiter has left the line inside the process and is now blocked on the file, so it is the
  // only one queued() counts.
  ASSERT_TRUE(eventually([&] { return queue.waiting_for_lock("/r") == 1; }));
  EXPECT_FALSE(served);
  // Within this process the waiter already holds the line: others wait behind it in order.
  EXPECT_EQ(queue.queued("/r"), 1u);
  other->release();
  waiter.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(queue.waiting_for_lock("/r"), 0u);

  // Once this process holds the lock, another one cannot take it.
  {
    const auto turn = queue.wait_turn("/r", nullptr, lock);
    // flock belongs to the open file description, so a second open() conflicts with the turn's
    // lock even inside this process. LOCK_NB makes the attempt fail at once instead of blocking.
    const int fd = ::open(lock.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }
  // And the end of the turn gives it back.
  const int fd = ::open(lock.c_str(), O_RDWR);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST(GitRepoQueue, ACancelledWaitForTheLockFileGivesTheTurnOn) {
  TempDir dir;
  const std::string lock = dir / "turn";
  GitRepoQueue queue;
  // Keeps the lock until the test ends, so cancelling is the waiter's only way out.
  OtherProcess other(lock);
  CancelToken token;
  std::atomic<bool> cancelled{false};
  BoundedThread waiter("the cancelled waiter", [&] {
    try {
      const auto turn = queue.wait_turn("/r", &token, lock);
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  ASSERT_TRUE(eventually([&] { return queue.waiting_for_lock("/r") == 1; }));
  token.cancel();
  waiter.join();
  EXPECT_TRUE(cancelled);
  // Both counts are back at zero, so the waiter gave up its place in the line as well as its wait
  // for the file.
  EXPECT_EQ(queue.queued("/r"), 0u);
  EXPECT_EQ(queue.waiting_for_lock("/r"), 0u);
}

TEST(GitRepoQueue, ALockFileThatCannotBeOneLeavesOnlyThisProcesssOrder) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The relative target resolves inside `dir`, which is why its absence is checked there at the
  // end.
  ASSERT_EQ(::symlink("elsewhere", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  GitRepoQueue queue;
  // Each name fails as a lock file in its own way: a pipe, a dangling link, a directory, and a
  // path whose parent does not exist. The turn must be granted all the same, so the join is the
  // check.
  for (const char* name : {"fifo", "link", "folder", "missing-folder/turn"}) {
    BoundedThread t(name, [&] { const auto turn = queue.wait_turn("/r", nullptr, dir / name); });
    t.join();
  }
  // The link was not followed to create its target.
  struct stat st;
  EXPECT_NE(::lstat((dir / "elsewhere").c_str(), &st), 0);
}

}  // namespace
}  // namespace kelvra
