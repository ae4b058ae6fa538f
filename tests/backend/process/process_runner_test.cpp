/*
 * Runs real child processes and checks what comes back: both output streams, the raw wait status,
 * and errors thrown when a child cannot start or is cancelled. The shell, plain command and Git
 * helpers are used beside run_process itself, with RunOptions carrying environment entries, an
 * output callback, a cancel token and a stall limit. A child that starts and then fails is
 * reported in CapturedOutput, while a failed start throws CommandError and a cancelled run throws
 * Cancelled. Tests that need a child at a certain point synchronise through its output or through
 * files in a temporary folder, not through timing alone.
 */
#include "process/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "git/temp_repo.h"
#include "process/cancel_token.h"
#include "support/bounded_wait.h"
#include "support/env_guard.h"

namespace kelvra {
namespace {

TEST(ProcessRunner, CapturesBothStreamsWholeAndTheExitStatus) {
  // More than a pipe buffer on both streams at once: a runner that reads one stream to the
  // end before the other would deadlock here.
  const CapturedOutput out = hidden_shell_output(
      "head -c 300000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2; exit 3");
  EXPECT_EQ(out.out, std::string(300000, 'o'));
  EXPECT_EQ(out.err, std::string(200000, 'e'));
  EXPECT_FALSE(out.success);
  // The exit code can be read from the status only if the child exited by itself, so this is
  // asserted before WEXITSTATUS is used.
  ASSERT_TRUE(WIFEXITED(out.wait_status));
  EXPECT_EQ(WEXITSTATUS(out.wait_status), 3);
}

TEST(ProcessRunner, StandardInputIsEmpty) {
  // cat would wait forever on an inherited terminal or pipe.
  const CapturedOutput out = hidden_command_output("cat", {});
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.out, "");
}

// An entry replaces a variable by its whole name: KELVRA_TEST_A must leave KELVRA_TEST_AB alone.
// Name and value part at the first '=', so "KELVRA_TEST_NEW=a=b" sets "a=b". The count of 1 from
// grep shows that the inherited entry is gone and not merely shadowed by a second one.
TEST(ProcessRunner, EnvironmentEntriesReplaceOrAddToTheInheritedOnes) {
  testing::EnvGuard env;
  env.set("KELVRA_TEST_A", "inherited");
  env.set("KELVRA_TEST_AB", "kept");
  RunOptions options;
  options.env = {"KELVRA_TEST_A=replaced", "KELVRA_TEST_NEW=a=b"};
  const CapturedOutput out = run_process(
      {"sh", "-c",
       "echo \"$KELVRA_TEST_A|$KELVRA_TEST_AB|$KELVRA_TEST_NEW\"; env | grep -c '^KELVRA_TEST_A='"},
      nullptr, options);
  EXPECT_EQ(out.out, "replaced|kept|a=b\n1\n");
  // Without entries the child sees the application's environment unchanged.
  EXPECT_EQ(run_process({"sh", "-c", "echo $KELVRA_TEST_A"}, nullptr).out, "inherited\n");
  // Refused are an entry without '=', one with an empty name and one holding a NUL. The explicit
  // length 5 keeps the NUL and the "c" after it in the string.
  for (const auto& bad :
       std::vector<std::string>{"NO_EQUALS", "=value", std::string("A=b\0c", 5)}) {
    options.env = {bad};
    EXPECT_THROW(run_process({"true"}, nullptr, options), CommandError) << bad;
  }
}

// $$ is the shell's own pid, so the shell kills itself and the status carries a signal number in
// place of an exit code.
TEST(ProcessRunner, DeathBySignalIsAFailure) {
  const CapturedOutput out = hidden_shell_output("kill -TERM $$");
  EXPECT_FALSE(out.success);
  ASSERT_TRUE(WIFSIGNALED(out.wait_status));
  EXPECT_EQ(WTERMSIG(out.wait_status), SIGTERM);
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  const std::vector<std::string> args = {"a b", "$HOME", "'q'", "*", "; echo no", ""};
  const CapturedOutput out = hidden_command_output("printf", {"[%s]"});
  EXPECT_EQ(out.out, "[]");
  std::vector<std::string> with_format = {"[%s]"};
  // printf repeats its format for each argument, so the brackets show where every argument begins
  // and ends. An argument split at its space or a dropped empty one would change the number of
  // pairs.
  with_format.insert(with_format.end(), args.begin(), args.end());
  EXPECT_EQ(hidden_command_output("printf", with_format).out, "[a b][$HOME]['q'][*][; echo no][]");
  // The shell helper, by contrast, has its text evaluated: the arithmetic expands to 3.
  EXPECT_EQ(hidden_shell_output("printf '%s' \"$((1 + 2))\"").out, "3");
}

// Turns the way a run ends into text that can be compared. "(started)" means only that nothing was
// thrown, whatever the child's exit status. Handlers are tried in order, so Cancelled is looked
// for before CommandError.
std::string start_error(const std::function<void()>& run) {
  try {
    run();
  } catch (const Cancelled&) {
    return "(cancelled)";
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(started)";
}

TEST(ProcessRunner, StartFailuresReadLikeTheSystemsOwnTexts) {
  testing::TempDir dir;
  // Even root may not execute a file that has no execute bit at all, so the permission case does
  // not depend on who runs the tests.
  testing::write_file(dir / "not-executable", "#!/bin/sh\necho ran\n");
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* error;
  };
  // The strings with a NUL are built with an explicit length, or they would end at the NUL. Taken
  // as a C string, "/tmp\0x" would name the existing folder /tmp, and the command would run in the
  // wrong place.
  const Case cases[] = {
      {"a program not on PATH", [] { hidden_command_output("kelvra-no-such-program", {}); },
       "No such file or directory (os error 2)"},
      {"a working directory that does not exist",
       [] { run_git_output("/nonexistent-kelvra-dir", {"status"}); },
       "No such file or directory (os error 2)"},
      {"a file that may not be run", [&] { hidden_command_output(dir / "not-executable", {}); },
       "Permission denied (os error 13)"},
      // A NUL would cut the argument short, so it is refused before anything starts.
      {"a NUL inside an argument",
       [] { hidden_command_output("printf", {std::string("a\0b", 3)}); },
       "Invalid argument (os error 22)"},
      {"a NUL inside the working directory",
       [] { run_git_output(std::string("/tmp\0x", 6), {"status"}); },
       "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) EXPECT_EQ(start_error(c.run), c.error) << c.what;
}

TEST(ProcessRunner, TheChildGetsNoOtherDescriptorAndDefaultSignalHandling) {
  // A descriptor this process opened without O_CLOEXEC stays here.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // Below 3 it would be one of the standard streams, which the child has anyway. If it were
  // inherited, the listing would gain a fifth line.
  ASSERT_GE(leaked, 3);
  // ls itself opens the folder it lists as descriptor 3.
  EXPECT_EQ(hidden_command_output("ls", {"/proc/self/fd"}).out, "0\n1\n2\n3\n");
  ::close(leaked);

  // A signal this thread blocks and one this process ignores still reach the child.
  sigset_t term;
  // A blocked signal mask and ignored signals both survive exec, so a child would inherit them
  // unless the runner resets them before the program starts.
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t old;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old_int), 0);
  // "survived" is printed only if the signal had no effect, and the assertions below show that
  // output when they fail.
  const CapturedOutput term_out = hidden_shell_output("kill -TERM $$; echo survived");
  const CapturedOutput int_out = hidden_shell_output("kill -INT $$; echo survived");
  // Both settings are put back before the assertions, because a failed ASSERT leaves the test at
  // once and later tests would run with SIGINT ignored and SIGTERM blocked.
  sigaction(SIGINT, &old_int, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(WIFSIGNALED(term_out.wait_status)) << term_out.out;
  EXPECT_EQ(WTERMSIG(term_out.wait_status), SIGTERM);
  ASSERT_TRUE(WIFSIGNALED(int_out.wait_status)) << int_out.out;
  EXPECT_EQ(WTERMSIG(int_out.wait_status), SIGINT);
}

TEST(ProcessRunner, OutputReachesTheCallerWhileTheChildRuns) {
  testing::TempDir dir;
  // The child prints, then waits until the caller has seen that output (or gives up after
  // a long while and says so).
  const std::string flag = dir / "seen";
  // The loop gives up after 3000 waits of 10 ms, at least 30 seconds. A runner that delivers
  // output only at the end then fails with 'gave up' in the text and does not hang.
  const std::string script = "echo one; echo warn >&2; i=0; while [ ! -e '" + flag +
                             "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                             "[ -e '" +
                             flag + "' ] && echo two || echo 'gave up'";
  std::vector<std::pair<OutputStream, std::string>> pieces;
  RunOptions options;
  options.on_output = [&](OutputStream stream, std::string_view piece) {
    // The piece is a view that does not own its text, so a copy is kept for the comparison after
    // the run.
    pieces.emplace_back(stream, std::string(piece));
    if (piece.find("one") != std::string_view::npos) testing::write_file(flag, "");
  };
  const CapturedOutput out = hidden_shell_output(script, options);
  EXPECT_EQ(out.out, "one\ntwo\n");
  EXPECT_EQ(out.err, "warn\n");
  std::string streamed_out, streamed_err;
  for (const auto& [stream, piece] : pieces) {
    (stream == OutputStream::Out ? streamed_out : streamed_err) += piece;
  }
  EXPECT_EQ(streamed_out, out.out);
  EXPECT_EQ(streamed_err, out.err);
  ASSERT_FALSE(pieces.empty());
  // "two" cannot be in the first piece, as the child prints it only after the callback has created
  // the flag file.
  EXPECT_EQ(pieces.front().second, "one\n");
}

// Whether `pid` is gone (or only a zombie that nobody reaped yet).
bool ended(pid_t pid) {
  // A process that is gone has no stat file, so the stream fails to open and the text stays empty.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return true;
  // The name may itself hold parentheses, so the last one counts. The state follows one space
  // later: in "12 (sh) Z" the ')' is at index 6 and the Z at 8.
  const auto paren = text.rfind(')');
  return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] == 'Z';
}

TEST(ProcessRunner, CancellingEndsTheChildsWholeProcessGroup) {
  testing::TempDir dir;
  const std::string pids = dir / "pids";
  // A grandchild that ignores SIGTERM and one that does not; the caller cancels once both
  // are running.
  const std::string script = "sh -c 'trap \"\" TERM; while :; do sleep 1; done' & echo $! > '" +
                             pids + "'; sleep 1000 & echo $! >> '" + pids + "'; echo started; wait";
  CancelToken token;
  RunOptions options;
  options.cancel = &token;
  options.on_output = [&](OutputStream, std::string_view piece) {
    // The script writes both pids before it prints "started", so the pid file is complete by the
    // time the run is cancelled from inside the callback.
    if (piece.find("started") != std::string_view::npos) token.cancel();
  };
  EXPECT_EQ(start_error([&] { hidden_shell_output(script, options); }), "(cancelled)");
  std::ifstream in(pids);
  std::vector<pid_t> started;
  for (pid_t p; in >> p;) started.push_back(p);
  ASSERT_EQ(started.size(), 2u);
  // Each process gets up to 500 polls of 10 ms, about five seconds, to disappear.
  for (pid_t p : started) {
    // SIGKILL was sent before the run returned; the kernel may still be tearing it down.
    for (int i = 0; i < 500 && !ended(p); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended(p)) << p;
  }
}

// A stall is reported in the result and not thrown, so the output gathered before the silence is
// kept on both streams. The grandchild ignores SIGTERM, so its end shows that the whole group was
// dealt with and by more than a polite signal.
TEST(ProcessRunner, AChildSilentForTheStallLimitIsEndedWithWhatItPrinted) {
  testing::TempDir dir;
  const std::string pids = dir / "pids";
  // It prints once, then waits silently with a grandchild that ignores SIGTERM.
  const std::string script = "sh -c 'trap \"\" TERM; while :; do sleep 1; done' & echo $! > '" +
                             pids + "'; echo started; echo said >&2; wait";
  RunOptions options;
  options.stall_limit = std::chrono::milliseconds(300);
  const CapturedOutput out = hidden_shell_output(script, options);
  EXPECT_TRUE(out.stalled);
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.out, "started\n");
  EXPECT_EQ(out.err, "said\n");
  std::ifstream in(pids);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  EXPECT_TRUE(testing::eventually([&] { return ended(grandchild); })) << grandchild;
}

TEST(ProcessRunner, OutputKeepsAStallLimitedRunGoing) {
  // Eight pieces half a second apart: four seconds in all, longer than the limit, but never
  // silent for that long.
  RunOptions options;
  // The limit has to restart with each piece. Counted from the start of the run, it would end the
  // child before the eighth piece, which comes after about 3.5 seconds.
  options.stall_limit = std::chrono::seconds(3);
  const CapturedOutput out =
      hidden_shell_output("for i in 1 2 3 4 5 6 7 8; do echo $i; sleep 0.5; done", options);
  EXPECT_FALSE(out.stalled);
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.out, "1\n2\n3\n4\n5\n6\n7\n8\n");
}

TEST(ProcessRunner, ATokenCancelledBeforehandStartsNothing) {
  testing::TempDir dir;
  CancelToken token;
  token.cancel();
  RunOptions options;
  options.cancel = &token;
  // The file "ran" is the witness: a child that was started and then killed might still have
  // created it.
  EXPECT_EQ(start_error([&] { hidden_shell_output("touch '" + (dir / "ran") + "'", options); }),
            "(cancelled)");
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST(ProcessRunner, AnUncancelledRunWithATokenFinishesNormally) {
  CancelToken token;
  RunOptions options;
  options.cancel = &token;
  const CapturedOutput out = hidden_shell_output("echo fine; exit 4", options);
  EXPECT_EQ(out.out, "fine\n");
  EXPECT_FALSE(out.success);
  EXPECT_EQ(WEXITSTATUS(out.wait_status), 4);
}

TEST(ProcessRunner, RunsGitInTheGivenDirectoryFromManyThreadsAtOnce) {
  testing::TempRepo repo;
  // Writing this file is what makes the folder "sub" exist for Git to run in.
  testing::write_file(repo / "sub/x", "");
  std::vector<std::future<bool>> runs;
  for (int t = 0; t < 4; ++t) {
    runs.push_back(std::async(std::launch::async, [&repo] {
      for (int i = 0; i < 5; ++i) {
        // --show-prefix prints the current folder relative to the top of the repository, so "sub/"
        // proves that each child really ran in the given directory.
        const CapturedOutput out = run_git_output(repo / "sub", {"rev-parse", "--show-prefix"});
        if (!out.success || out.out != "sub/\n") return false;
      }
      return true;
    }));
  }
  for (auto& r : runs) {
    // get() would wait without limit, so a deadlock between the runs is caught here first.
    ASSERT_TRUE(testing::ready_in_time(r, "a thread's Git runs"));
    EXPECT_TRUE(r.get());
  }
}

}  // namespace
}  // namespace kelvra
