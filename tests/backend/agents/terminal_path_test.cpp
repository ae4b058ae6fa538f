// Agents are looked for along the PATH that the app's terminals get: their shell, as a
// login and interactive shell, with its start-up files.
#include "agents/terminal_path.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/agent_detection.h"
#include "agents/fake_agents.h"
#include "app/command.h"
#include "support/bounded_wait.h"

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using testing::FakeAgentsTest;

// True once `pid` has ended (a zombie nobody reaps counts as ended), waiting up to 20 s.
bool ends(int pid) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

Json invoke(const char* name, const Json& args) {
  AppState state;
  CommandContext ctx{state};
  return run_command(*find_command(name), ctx, args);
}

TEST(TextBetweenMarkers, TakesOnlyWhatLiesBetween) {
  struct Case {
    const char* what;
    std::string output;
    std::optional<std::string> expected;
  } cases[] = {
      {"noise around", "Welcome!\r\nPATH=/noise\r\n<b>/a:/b<e>\r\nbye\r\n", "/a:/b"},
      {"empty answer", "<b><e>", ""},
      {"no end yet", "noise <b>/a:/b", std::nullopt},
      {"end before begin only", "<e> <b>/a", std::nullopt},
      {"no begin", "/a:/b<e>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_between_markers(c.output, "<b>", "<e>"), c.expected);
  }
}

// A HOME like a version manager leaves it: PATH extended only in ~/.bashrc, behind the
// usual guard that stops non-interactive shells, and start-up files that print.
class InteractiveShellPath : public FakeAgentsTest {
 protected:
  InteractiveShellPath()
      : manager_bin_(root() / "version-manager" / "bin"),
        shell_("KELVRA_WORKSPACE_SHELL", "/bin/bash") {
    std::filesystem::create_directories(manager_bin_);
    std::ofstream(home() / ".profile") << "echo 'profile says hello'\n"
                                       << "if [ -n \"$BASH_VERSION\" ] && [ -f \"$HOME/.bashrc\" "
                                          "]; then . \"$HOME/.bashrc\"; fi\n";
    std::ofstream(home() / ".bashrc") << "case $- in *i*) ;; *) return;; esac\n"
                                      << "echo 'Welcome back! PATH=/not/this:/nor/that'\n"
                                      << "export PATH='" << manager_bin_.string() << "':\"$PATH\"\n"
                                      << "printf '\\033[1mready\\033[0m\\n' >&2\n";
    const auto agent = manager_bin_ / "claude";
    std::ofstream(agent) << "#!/bin/sh\necho '2.1.7 (Claude Code)'\n";
    std::filesystem::permissions(agent, std::filesystem::perms::owner_all);
    forget_terminal_path();
  }

  std::filesystem::path manager_bin_;
  testing::EnvGuard shell_;
};

TEST_F(InteractiveShellPath, AnAgentOnThePathOfTheInteractiveStartUpFilesIsFound) {
  // A login shell alone (the way `sh -lc` probes) never reads ~/.bashrc.
  EXPECT_FALSE(hidden_shell_output("command -v claude").success);

  const auto path = probe_terminal_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->starts_with(manager_bin_.string() + ":")) << *path;
  EXPECT_EQ(path->find("/not/this"), std::string::npos) << *path;

  EXPECT_EQ(
      invoke("agent_detect", {{"agentType", "claude"}}).dump(),
      R"({"agentType":"claude","installed":true,"version":"2.1.7","command":"claude","probeOutput":null})");
}

TEST_F(InteractiveShellPath, AShellThatDoesNotAnswerInTimeIsEndedWithWhatItStarted) {
  const auto pid_file = root() / "sleeper.pid";
  std::ofstream(home() / ".bashrc", std::ios::app)
      << "sleep 60 & echo $! > '" << pid_file.string() << "'; wait\n";
  EXPECT_EQ(probe_terminal_path(1500ms), std::nullopt);
  std::ifstream in(pid_file);
  int sleeper = 0;
  ASSERT_TRUE(in >> sleeper);
  EXPECT_TRUE(ends(sleeper)) << "the start-up file's job still runs";
}

TEST_F(InteractiveShellPath, TheShellEndsTheWayATerminalsShellDoes) {
  // A start-up tool that holds a lock while it works and removes it when it ends or is hung
  // up (as version managers do while they rebuild their shims); killed outright, it would
  // leave the lock behind and every later shell would wait for it.
  const auto tool = root() / "lock-tool";
  const auto lock = root() / "tool.lock";
  std::ofstream(tool) << "#!/bin/bash\n"
                      << "trap \"rm -f '" << lock.string() << "'\" EXIT\n"
                      << "echo held > '" << lock.string() << "'\n"
                      << "echo $$ > '" << lock.string() << ".owner'\n"
                      << "sleep \"$1\"\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  // The shell's own way out: run when it exits or is hung up, never when it is killed.
  const auto exited = root() / "shell-exited";
  std::ofstream(home() / ".bashrc", std::ios::app)
      << "trap \"echo bye > '" << exited.string() << "'\" EXIT\n"
      << "'" << tool.string() << "' \"$TOOL_TIME\"\n";

  {
    SCOPED_TRACE("the tool finishes: the shell answers and then exits by itself");
    testing::EnvGuard quick("TOOL_TIME", "0");
    ASSERT_TRUE(probe_terminal_path().has_value());
    EXPECT_TRUE(std::filesystem::exists(exited)) << "the shell was killed";
    EXPECT_FALSE(std::filesystem::exists(lock));
  }
  {
    SCOPED_TRACE("the tool outlasts the limit: the shell is hung up, not killed");
    testing::EnvGuard slow("TOOL_TIME", "60");
    EXPECT_EQ(probe_terminal_path(3000ms), std::nullopt);
    ASSERT_TRUE(std::filesystem::exists(root() / "tool.lock.owner")) << "the tool never ran";
    EXPECT_FALSE(std::filesystem::exists(lock)) << "the start-up tool was killed holding its lock";
  }
}

TEST(TerminalPathCache, OneProbePerRoundAndInputs) {
  std::atomic<int> probes{0};
  std::atomic<bool> fail{false};
  TerminalPathCache cache([&]() -> std::optional<std::string> {
    ++probes;
    std::this_thread::sleep_for(50ms);  // callers arrive while it runs
    if (fail) return std::nullopt;
    return "/probed:" + std::to_string(probes.load());
  });
  // Seven detections at once share one shell start.
  std::vector<testing::BoundedThread> callers;
  callers.reserve(7);
  std::vector<std::string> answers(7);
  for (int i = 0; i < 7; ++i) {
    callers.emplace_back("a caller", [&, i] { answers[i] = cache.get("key", "/own"); });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(probes, 1);
  for (const auto& a : answers) EXPECT_EQ(a, "/probed:1");
  EXPECT_EQ(cache.get("key", "/own"), "/probed:1");
  EXPECT_EQ(probes, 1);

  // Other inputs (another shell, HOME or PATH), or an install in between: a new probe.
  EXPECT_EQ(cache.get("other key", "/own"), "/probed:2");
  cache.forget();
  EXPECT_EQ(cache.get("other key", "/own"), "/probed:3");
  // No answer: the app's own PATH stands in.
  fail = true;
  cache.forget();
  EXPECT_EQ(cache.get("other key", "/own"), "/own");
}

TEST(TerminalPathCache, ARoundEnds) {
  int probes = 0;
  TerminalPathCache cache(
      [&] { return std::optional<std::string>("/p" + std::to_string(++probes)); }, 1ms);
  EXPECT_EQ(cache.get("k", "/own"), "/p1");
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(cache.get("k", "/own"), "/p2");
}

class VersionProbe : public FakeAgentsTest {};

TEST_F(VersionProbe, AnAgentThatNeverAnswersIsMissingAndEnded) {
  const auto pid_file = root() / "agent.pid";
  fake_program("codex",
               "echo $$ > '" + pid_file.string() + "'; echo 'Logging in...'; exec sleep 60");
  const AgentDetection d = detect_agent(
      "codex", [](const std::string& line) { return terminal_shell_output(line, 1500ms); });
  EXPECT_FALSE(d.installed);
  EXPECT_EQ(d.probe_output, "codex --version gave no answer in time:\nLogging in...");
  std::ifstream in(pid_file);
  int agent = 0;
  ASSERT_TRUE(in >> agent);
  EXPECT_TRUE(ends(agent));
}

TEST_F(VersionProbe, AnInstallThatReportsSuccessButLeavesAPlaceholderSaysWhy) {
  // npm succeeds, but what it installed only prints a notice and exits 1.
  fake_program(
      "npm",
      "printf '#!/bin/sh\\necho \"amp moved: install the new package\" >&2\\nexit 1\\n' > '" +
          bin().string() + "/amp'; chmod +x '" + bin().string() + "/amp'; echo 'added 1 package'");
  EXPECT_EQ(invoke("agent_install", {{"agentType", "amp"}}).dump(),
            R"({"success":true,"stdout":"added 1 package","stderr":""})");
  EXPECT_EQ(
      invoke("agent_detect", {{"agentType", "amp"}}).dump(),
      R"({"agentType":"amp","installed":false,"version":null,"command":"amp","probeOutput":"amp --version exited with status 1:\namp moved: install the new package"})");
}

}  // namespace
}  // namespace kelvra
