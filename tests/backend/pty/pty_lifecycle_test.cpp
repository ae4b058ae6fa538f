// How sessions end: closing types "exit", hangs up what ignores it, and every shell is
// reaped, whether it was closed, exited by itself or the table was torn down.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "common/errors.h"
#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using testing::eventually;
using testing::process_gone;
using testing::ShellSession;

class PtyLifecycle : public testing::PtyFixture {};

// Our own child is gone only once it has been waited for: an unreaped zombie still
// answers kill(pid, 0).
bool reaped(int pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Starts a program in the foreground that ignores its input; returns its pid.
int start_sleeper(ShellSession& sh) {
  sh.type("sh -c 'echo \"SLEEPER$((0)):$$:\"; exec sleep 1000'\n");
  if (!sh.await("SLEEPER0:")) return -1;
  const auto pid = sh.await(":");
  return pid ? std::stoi(pid->substr(0, pid->size() - 1)) : -1;
}

TEST_F(PtyLifecycle, CloseTypesExitAndReapsTheShell) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  const int pid = *state.shell_pid(id);
  state.close(id);
  EXPECT_TRUE(eventually([&] { return reaped(pid); }));
}

TEST_F(PtyLifecycle, CloseHangsUpWhatIgnoresExit) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  const int sleeper = start_sleeper(sh);
  ASSERT_GT(sleeper, 0);
  const int shell = *state.shell_pid(id);
  state.close(id);
  EXPECT_TRUE(eventually([&] { return reaped(shell) && process_gone(sleeper); }));
}

TEST_F(PtyLifecycle, AShellThatExitsByItselfIsReapedAndItsTerminalRefusesInput) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  const int pid = *state.shell_pid(id);
  sh.type("exit\n");
  EXPECT_TRUE(eventually([&] { return reaped(pid); }));
  std::string error;
  EXPECT_TRUE(eventually([&] {
    try {
      state.write(id, "x");
    } catch (const CommandError& e) {
      error = e.what();
    }
    return !error.empty();
  }));
  EXPECT_EQ(error, "Input/output error (os error 5)");
  state.read(id);
  EXPECT_EQ(state.read(id), "");  // still live, nothing more to read
  EXPECT_NO_THROW(state.resize(id, 30, 90));
  EXPECT_NO_THROW(state.close(id));
}

TEST_F(PtyLifecycle, ClosingAFloodingSessionWithAFullQueueStillEndsIt) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  const int pid = *state.shell_pid(id);
  sh.type("yes\n");
  ASSERT_TRUE(eventually([&] { return state.queued_bytes(id) >= PtyState::kOutputLimit; }));
  state.close(id);
  EXPECT_TRUE(eventually([&] { return reaped(pid); }));
}

TEST_F(PtyLifecycle, DestroyingTheTableEndsEverySessionAtOnce) {
  int shells[2];
  int sleepers[2];
  {
    PtyState state;
    for (int i = 0; i < 2; ++i) {
      const auto id = state.create(std::nullopt);
      ShellSession sh(state, id);
      sleepers[i] = start_sleeper(sh);
      ASSERT_GT(sleepers[i], 0);
      shells[i] = *state.shell_pid(id);
    }
    state.close(1);  // one already closing, one live
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(reaped(shells[i]));  // the destructor waited for the readers
    EXPECT_TRUE(eventually([&] { return process_gone(sleepers[i]); }));
  }
}

}  // namespace
}  // namespace kelvra
