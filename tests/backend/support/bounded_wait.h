#pragma once
// Waits in tests that come to an end: a test that waits for something that never happens
// fails within kPatience and says what it waited for, instead of hanging until ctest's own
// limit stops it (or, without one, forever).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace kelvra::testing {

using namespace std::chrono_literals;

// Generous limit for anything that should happen "soon"; never a performance assertion.
inline constexpr auto kPatience = 20s;

// Polls `done` until it holds or kPatience passes; its last answer.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Whether `f` is ready within kPatience: ASSERT_TRUE(ready_in_time(f, "the task's start")).
template <class T>
::testing::AssertionResult ready_in_time(const std::future<T>& f, const std::string& what) {
  if (f.wait_for(kPatience) == std::future_status::ready) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " did not come within " << std::chrono::seconds(kPatience).count() << " s";
}

// A thread joined when it goes (or by join()), once its body has returned; a body that has
// not returned kPatience after the join began ends the test's process with a message
// naming the test and `what`: joining it would wait forever, and leaving it running would
// let it use what the test has already destroyed. An exception from the body fails the
// test.
class BoundedThread {
 public:
  BoundedThread(std::string what, std::function<void()> body) : what_(std::move(what)) {
    std::packaged_task<void()> task(std::move(body));
    done_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  ~BoundedThread() { join(); }
  BoundedThread(BoundedThread&&) = default;
  BoundedThread& operator=(BoundedThread&&) = delete;
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;

  void join() {
    if (!thread_.joinable()) return;
    if (done_.wait_for(kPatience) != std::future_status::ready) {
      const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
      std::fprintf(stderr, "%s.%s: %s did not end within %lld s\n",
                   test != nullptr ? test->test_suite_name() : "?",
                   test != nullptr ? test->name() : "?", what_.c_str(),
                   static_cast<long long>(std::chrono::seconds(kPatience).count()));
      std::fflush(stderr);
      std::abort();
    }
    thread_.join();
    try {
      done_.get();
    } catch (const std::exception& e) {
      ADD_FAILURE() << what_ << " failed: " << e.what();
    }
  }

 private:
  std::string what_;
  std::future<void> done_;
  std::thread thread_;
};

}  // namespace kelvra::testing
