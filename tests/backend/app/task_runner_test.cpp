// Tasks run on threads of their own, are cancelled only by the page that started them (or
// all at once when that page goes away), and shutdown waits for every one of them.
#include "app/task_runner.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "app/task_output.h"
#include "common/text.h"
#include "support/bounded_wait.h"

namespace kelvra {
namespace {

using testing::ready_in_time;

// A task that waits for its token and records that it saw it.
struct Waiting {
  std::promise<void> started;
  std::promise<void> saw_cancel;
  std::future<void> has_started = started.get_future();
  std::future<void> has_seen_cancel = saw_cancel.get_future();

  std::function<void(std::shared_ptr<CancelToken>)> work() {
    return [this](std::shared_ptr<CancelToken> token) {
      started.set_value();
      pollfd fd{token->fd(), POLLIN, 0};
      ::poll(&fd, 1, -1);
      saw_cancel.set_value();
    };
  }
};

TEST(TaskRunner, ATaskIsCancelledByItsOwnersIdOnly) {
  TaskRunner runner;
  Waiting a, b;
  runner.start(1, "t1", a.work());
  runner.start(2, "t1", b.work());
  ASSERT_TRUE(ready_in_time(a.has_started, "a's start"));
  ASSERT_TRUE(ready_in_time(b.has_started, "b's start"));
  EXPECT_EQ(runner.running(), 2u);
  EXPECT_FALSE(runner.cancel(1, "other"));
  EXPECT_FALSE(runner.cancel(3, "t1"));
  EXPECT_FALSE(runner.cancel(1, ""));
  EXPECT_TRUE(runner.cancel(2, "t1"));
  ASSERT_TRUE(ready_in_time(b.has_seen_cancel, "b's cancellation"));
  // Only b was cancelled: a is still running.
  EXPECT_TRUE(runner.cancel(1, "t1"));
  ASSERT_TRUE(ready_in_time(a.has_seen_cancel, "a's cancellation"));
}

TEST(TaskRunner, APageThatGoesAwayCancelsAllOfItsTasks) {
  TaskRunner runner;
  Waiting a, b, other;
  runner.start(1, "a", a.work());
  runner.start(1, "b", b.work());
  runner.start(2, "a", other.work());
  for (auto* w : {&a, &b, &other}) ASSERT_TRUE(ready_in_time(w->has_started, "a task's start"));
  runner.cancel_owned_by(1);
  ASSERT_TRUE(ready_in_time(a.has_seen_cancel, "a's cancellation"));
  ASSERT_TRUE(ready_in_time(b.has_seen_cancel, "b's cancellation"));
  EXPECT_TRUE(runner.cancel(2, "a"));  // still running until now
  ASSERT_TRUE(ready_in_time(other.has_seen_cancel, "the other page's task's cancellation"));
}

TEST(TaskRunner, ShutdownCancelsEveryTaskAndWaitsForIt) {
  std::atomic<int> finished = 0;
  std::vector<std::unique_ptr<Waiting>> tasks;
  {
    TaskRunner runner;
    for (int i = 0; i < 3; ++i) {
      tasks.push_back(std::make_unique<Waiting>());
      Waiting* w = tasks.back().get();
      runner.start(static_cast<std::uint64_t>(i), "",
                   [w, &finished](std::shared_ptr<CancelToken> t) {
                     w->work()(std::move(t));
                     ++finished;
                   });
      ASSERT_TRUE(ready_in_time(w->has_started, "a task's start"));
    }
  }  // the destructor returns only once every task has
  EXPECT_EQ(finished, 3);
}

TEST(TaskOutput, EachPieceOfOutputIsReportedAsWholeCharacters) {
  std::vector<Json> reports;
  const TaskControl task([&](Json r) { reports.push_back(std::move(r)); });
  const RunOptions options = report_output(task);
  EXPECT_EQ(options.cancel, &task.cancel_token());
  // "é" is two bytes; each stream keeps its own unfinished character.
  options.on_output(OutputStream::Out, "caf\xC3");
  options.on_output(OutputStream::Err, "\xE2\x82");
  options.on_output(OutputStream::Out, "\xA9!");
  options.on_output(OutputStream::Err, "\xAC \xFF");
  // The stderr piece that holds only part of a character reports nothing yet.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].dump(), R"({"stream":"stdout","text":"caf"})");
  EXPECT_EQ(reports[1].dump(), R"({"stream":"stdout","text":"é!"})");
  EXPECT_EQ(reports[2].dump(), "{\"stream\":\"stderr\",\"text\":\"\xE2\x82\xAC \xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace kelvra
