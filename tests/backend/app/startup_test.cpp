/*
 * Runs the built executable through the shell and checks its exit status and printed text, for a
 * start without a display and for `invoke` with arguments or `--stdin`. Each test gives a command
 * line to `run` and compares the `Outcome` it returns.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  // The exit code, or -1 if the pipe could not be opened or the shell did not exit normally.
  int status;
  std::string output;
};

Outcome run(const std::string& command) {
  Outcome r{-1, {}};
  // In a pipeline the redirection binds to the last command, here the executable, so its stderr
  // lands in `output` too.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), buf.size(), pipe) != nullptr) r.output += buf.data();
  const int status = pclose(pipe);
  // `pclose` returns a wait status, so an exit code such as 101 has to be unpacked first.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Startup, WithoutADisplayTheEventLoopCannotStartAndTheExitStatusIs101) {
  const Outcome r = run("env -u DISPLAY -u WAYLAND_DISPLAY '" KELVRA_BINARY "'");
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.output.find("failed to start the event loop"), std::string::npos) << r.output;
}

TEST(Startup, InvokeRunsCommandsWithoutWindows) {
  const Outcome ok =
      run("env -u DISPLAY '" KELVRA_BINARY "' invoke dir_exists '{\"path\": \"/\"}'");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.output, "true\n");
  // 70000 is past 65535, the largest unsigned 16-bit value, so the arguments are refused.
  const Outcome bad =
      run("'" KELVRA_BINARY "' invoke pty_resize '{\"id\": 0, \"rows\": 70000, \"cols\": 80}'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("`rows`"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("pty_resize"), std::string::npos) << bad.output;
  const Outcome pet = run("'" KELVRA_BINARY "' invoke pet_is_cursor_inside");
  EXPECT_EQ(pet.status, 1);
  EXPECT_EQ(pet.output, "pet window not found\n");
  const Outcome unknown = run("'" KELVRA_BINARY "' invoke no_such_command");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.output, "Unknown command: no_such_command\n");
}

TEST(Startup, InvokeStdinAnswersEachLineInOrder) {
  const Outcome r =
      run("printf '%s\\n' '{\"command\": \"dir_exists\", \"args\": {\"path\": \"/\"}}' "
          "'{\"command\": \"clear_storage\", \"args\": {\"storageType\": \"Settings\"}}' "
          "'not json' | '" KELVRA_BINARY "' invoke --stdin");
  // Requests answered with an error leave the exit status at 0.
  EXPECT_EQ(r.status, 0);
  const auto first_nl = r.output.find('\n');
  ASSERT_NE(first_nl, std::string::npos);
  EXPECT_EQ(r.output.substr(0, first_nl), "{\"ok\":true}");
  EXPECT_NE(r.output.find("{\"error\":\"Unknown storage type: Settings\"}"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("{\"error\":\"invalid JSON"), std::string::npos) << r.output;
}

}  // namespace
