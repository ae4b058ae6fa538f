/*
 * Checks that running a child process returns its whole output and its raw wait status, passes
 * arguments on unchanged and reports a failed start as `CommandError`. A program that starts but
 * then fails is no exception: the result comes back with `success` false. Commands go either
 * straight to a program or through a shell, and the Git variant also takes a working directory.
 */
#include "git/process_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "git/temp_repo.h"

namespace kelvra {
namespace {

TEST(ProcessRunner, CapturesBothStreamsWholeAndTheExitStatus) {
  // More than a pipe buffer on both streams at once: a runner that reads one stream to the
  // end before the other would deadlock here.
  const CapturedOutput out = hidden_shell_output(
      "head -c 300000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2; exit 3");
  // Different letters and lengths show that neither stream lost bytes or got any from the other.
  EXPECT_EQ(out.out, std::string(300000, 'o'));
  EXPECT_EQ(out.err, std::string(200000, 'e'));
  EXPECT_FALSE(out.success);
  // `wait_status` is in the form `waitpid` gives, so the exit code is valid only once `WIFEXITED`
  // holds.
  ASSERT_TRUE(WIFEXITED(out.wait_status));
  EXPECT_EQ(WEXITSTATUS(out.wait_status), 3);
}

TEST(ProcessRunner, StandardInputIsEmpty) {
  // cat would wait forever on an inherited terminal or pipe.
  const CapturedOutput out = hidden_command_output("cat", {});
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.out, "");
}

TEST(ProcessRunner, DeathBySignalIsAFailure) {
  // `$$` is the shell's own process id, so the shell dies by the signal and has no exit code.
  const CapturedOutput out = hidden_shell_output("kill -TERM $$");
  EXPECT_FALSE(out.success);
  ASSERT_TRUE(WIFSIGNALED(out.wait_status));
  EXPECT_EQ(WTERMSIG(out.wait_status), SIGTERM);
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  const std::vector<std::string> args = {"a b", "$HOME", "'q'", "*", "; echo no", ""};
  const CapturedOutput out = hidden_command_output("printf", {"[%s]"});
  // Without further arguments `%s` prints as empty text.
  EXPECT_EQ(out.out, "[]");
  std::vector<std::string> with_format = {"[%s]"};
  with_format.insert(with_format.end(), args.begin(), args.end());
  // `printf` repeats its format for the arguments left over, so six arguments give six pairs of
  // brackets. The last pair is empty and proves that the empty argument was passed on.
  EXPECT_EQ(hidden_command_output("printf", with_format).out, "[a b][$HOME]['q'][*][; echo no][]");
  EXPECT_EQ(hidden_shell_output("printf '%s' \"$((1 + 2))\"").out, "3");
}

TEST(ProcessRunner, StartFailuresThrowGLibsText) {
  try {
    hidden_command_output("kelvra-no-such-program", {});
    FAIL() << "expected an error";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(),
                 "Failed to execute child process \xE2\x80\x9C"
                 "kelvra-no-such-program\xE2\x80\x9D (No such file or directory)");
  }
  try {
    run_git_output("/nonexistent-kelvra-dir", {"status"});
    FAIL() << "expected an error";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(),
                 "Failed to change to directory \xE2\x80\x9C/nonexistent-kelvra-dir\xE2\x80\x9D "
                 "(No such file or directory)");
  }
  // A NUL would cut the argument short, so it is refused before anything starts.
  EXPECT_THROW(hidden_command_output("printf", {std::string("a\0b", 3)}), CommandError);
}

TEST(ProcessRunner, RunsGitInTheGivenDirectoryFromManyThreadsAtOnce) {
  testing::TempRepo repo;
  testing::write_file(repo / "sub/x", "");
  // Declared after `repo`, so it is destroyed first. The destructor of a future from `std::async`
  // waits for its thread, so `repo` outlives the threads that use it.
  std::vector<std::future<bool>> runs;
  for (int t = 0; t < 4; ++t) {
    runs.push_back(std::async(std::launch::async, [&repo] {
      for (int i = 0; i < 5; ++i) {
        const CapturedOutput out = run_git_output(repo / "sub", {"rev-parse", "--show-prefix"});
        if (!out.success || out.out != "sub/\n") return false;
      }
      return true;
    }));
  }
  for (auto& r : runs) EXPECT_TRUE(r.get());
}

}  // namespace
}  // namespace kelvra
