// Finding and signalling the processes of a session: every process that stayed in it,
// whatever it does with SIGHUP, and none that left it with setsid().
#include "pty/pty_session_members.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pty/process_census.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using testing::eventually;
using testing::KillOnExit;
using testing::running;
using testing::running_in_session;

[[noreturn]] void wait_forever() {
  for (;;) ::pause();
}

// A session leader with two children: one that ignores SIGHUP and one that has left the
// session. Runs in forked processes, so only async-signal-safe calls.
struct SmallSession {
  pid_t leader = -1;
  pid_t ignores_hangup = -1;
  pid_t left = -1;
};

SmallSession start_small_session() {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t leader = ::fork();
  if (leader == 0) {
    ::alarm(120);
    ::setsid();
    // The child is forked with SIGHUP already ignored (the disposition is inherited), so a
    // hang-up sent as soon as its pid is known cannot reach it before it ignores it; the
    // leader itself goes back to the default.
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGHUP, &ign, nullptr);
    const pid_t ignores = ::fork();
    if (ignores == 0) {
      ::alarm(120);
      wait_forever();
    }
    ::sigaction(SIGHUP, &dfl, nullptr);
    const pid_t left = ::fork();
    if (left == 0) {
      ::alarm(120);
      ::setsid();
      wait_forever();
    }
    const pid_t pids[2] = {ignores, left};
    if (::write(fds[1], pids, sizeof pids) != sizeof pids) ::_exit(1);
    wait_forever();
  }
  ::close(fds[1]);
  SmallSession s;
  pid_t pids[2];
  if (leader > 0 && ::read(fds[0], pids, sizeof pids) == sizeof pids) {
    s = {leader, pids[0], pids[1]};
  }
  ::close(fds[0]);
  return s;
}

TEST(PtySessionMembers, SignalsReachEveryProcessThatStayedInTheSessionAndNoOther) {
  const SmallSession s = start_small_session();
  ASSERT_GT(s.left, 0);
  KillOnExit cleanup;
  cleanup.add(s.leader);
  cleanup.add(s.ignores_hangup);
  cleanup.add(s.left);
  // setsid() in the child may not have happened yet when the pids arrive.
  ASSERT_TRUE(eventually([&] { return running_in_session(s.left) == std::vector{s.left}; }));

  EXPECT_THAT(live_session_members(s.leader),
              ::testing::UnorderedElementsAre(s.leader, s.ignores_hangup));

  // A hang-up ends the leader; its child ignores it and lives on.
  EXPECT_EQ(signal_session(s.leader, {SIGHUP, SIGCONT}), 2u);
  ASSERT_TRUE(eventually([&] { return !running(s.leader); }));
  EXPECT_TRUE(running(s.ignores_hangup));

  // The leader stays unreaped (a zombie: it keeps the session id); it is not counted.
  EXPECT_THAT(live_session_members(s.leader), ::testing::ElementsAre(s.ignores_hangup));
  EXPECT_EQ(signal_session(s.leader, {SIGKILL}), 1u);
  EXPECT_TRUE(eventually([&] { return live_session_members(s.leader).empty(); }));
  EXPECT_EQ(signal_session(s.leader, {SIGKILL}), 0u);

  EXPECT_TRUE(running(s.left));  // it left the session: not ours to end
  int status;
  ASSERT_EQ(::waitpid(s.leader, &status, 0), s.leader);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP);
}

}  // namespace
}  // namespace kelvra
