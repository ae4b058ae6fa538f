#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "git/git_repo.h"
#include "process/cancel_token.h"

namespace kelvra {
namespace {

// Waits (without a time limit) until `pred` holds.
template <typename P>
void wait_until(P pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(GitRepoQueue, OneRepositoryServesItsCallersOneAtATimeInArrivalOrder) {
  GitRepoQueue queue;
  std::vector<int> order;
  std::mutex order_mu;
  auto first = std::make_unique<GitRepoQueue::Turn>(queue.wait_turn("/r"));
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      const auto turn = queue.wait_turn("/r");
      std::lock_guard lock(order_mu);
      order.push_back(i);
    });
    // Each waiter takes its place before the next starts.
    wait_until([&] { return queue.queued("/r") == static_cast<std::size_t>(i) + 2; });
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
  std::thread a([&] {
    try {
      const auto turn = queue.wait_turn("/r", &token);
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  wait_until([&] { return queue.queued("/r") == 2; });
  std::atomic<bool> served{false};
  std::thread b([&] {
    const auto turn = queue.wait_turn("/r");
    served = true;
  });
  wait_until([&] { return queue.queued("/r") == 3; });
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
