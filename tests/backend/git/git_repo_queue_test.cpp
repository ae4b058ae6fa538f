#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "git/git_repo.h"
#include "process/cancel_token.h"
#include "support/bounded_wait.h"

namespace kelvra {
namespace {

using testing::BoundedThread;
using testing::eventually;

TEST(GitRepoQueue, OneRepositoryServesItsCallersOneAtATimeInArrivalOrder) {
  GitRepoQueue queue;
  std::vector<int> order;
  std::mutex order_mu;
  auto first = std::make_unique<GitRepoQueue::Turn>(queue.wait_turn("/r"));
  std::vector<BoundedThread> waiters;
  waiters.reserve(3);
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back("waiter " + std::to_string(i), [&, i] {
      const auto turn = queue.wait_turn("/r");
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
  token.cancel();
  a.join();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(served);
  held.reset();
  b.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(queue.queued("/r"), 0u);
}

}  // namespace
}  // namespace kelvra
