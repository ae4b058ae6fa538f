// What runs in the foreground of a terminal: the page learns it from the terminal's process
// group, never from the text on the screen.
#include "pty/pty_foreground.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using testing::eventually;
using testing::ShellSession;
using testing::TempDir;

// A /bin/sh terminal whose PATH starts with a folder of fake programs.
class PtyForeground : public testing::PtyFixture {
 protected:
  void SetUp() override {
    PtyFixture::SetUp();
    bin_ = bin_dir_.path();
    env_.set("PATH", bin_ + ":/usr/bin:/bin");
    // A login shell's system profile may set PATH afresh; the user's own profile comes last.
    std::ofstream(home_.path() + "/.profile") << "PATH=\"" << bin_ << ":$PATH\"\n";
    // A fake agent: greets, waits for a line, leaves on "/exit".
    program("claude",
            "echo 'Claude Code v9 ready'\n"
            "while read line; do [ \"$line\" = /exit ] && break; echo \"got $line\"; done\n"
            "echo agent-gone");
    program("gemini", "echo 'Gemini CLI ready'; read line; echo agent-gone");
    // A wrapper that starts the agent as a child (no exec).
    program("my-assistant", "claude\necho wrapper-done");
    // A process list that shows an agent's name, like htop.
    program("proclist",
            "printf '  PID COMMAND\\n 4242 opencode\\n 4243 claude\\nlist-ready\\n'; read x");
  }

  void program(const std::string& name, const std::string& body) const {
    const std::string file = bin_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }

  TempDir bin_dir_;
  std::string bin_;
};

TEST_F(PtyForeground, OnlyAnAgentProgramInFrontIsAnAgent) {
  struct Case {
    const char* what;
    std::string line;   // typed into the shell
    std::string ready;  // printed once the program is in front
    std::string leave;  // typed to end it
    std::optional<std::string> agent;
    bool job;  // anything but the shell in front
  } cases[] = {
      {"the agent itself", "claude", "v9 ready", "/exit\n", "claude", true},
      {"a wrapper that starts the agent as a child", "my-assistant", "v9 ready", "/exit\n",
       "claude", true},
      {"the agent run by a launcher", "sh \"$(command -v gemini)\"", "CLI ready", "\n", "gemini",
       true},
      {"a process list naming agents", "proclist", "list-ready", "\n", std::nullopt, true},
  };
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  sh.type("echo 'the Gemini integration'; echo 'opencode' \"$((6*7))\"\n");
  ASSERT_TRUE(sh.await("opencode 42"));
  EXPECT_EQ(state.foreground(id), std::nullopt) << "the shell echoed agent names";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sh.type(c.line + "\n");
    ASSERT_TRUE(sh.await(c.ready));
    std::optional<ForegroundProcess> fact;
    ASSERT_TRUE(eventually([&] {
      fact = state.foreground(id);
      return fact.has_value() && fact->agent_type == c.agent;
    })) << (fact ? fact->name : "(shell)");
    EXPECT_GT(fact->pid, 0);
    EXPECT_FALSE(fact->argv.empty());
    sh.type(c.leave);
    ASSERT_TRUE(eventually([&] { return !state.foreground(id).has_value(); }));
  }
}

TEST(ForegroundWatchTest, AJobCheckSkippedWithinTheRecheckTimeIsOwedUntilMade) {
  using Clock = ForegroundWatch::Clock;
  ForegroundWatch watch;
  const pid_t job = ::getpgrp();  // this test's own group stands in for a job in front
  const pid_t shell = 1;
  const Clock::time_point t0 = Clock::now();
  watch.update(job, shell, false, t0);
  EXPECT_FALSE(watch.skipped_check_due());
  // Output 100 ms later: not looked at yet, but owed at the end of the recheck time.
  EXPECT_FALSE(watch.update(job, shell, false, t0 + std::chrono::milliseconds(100)));
  EXPECT_EQ(watch.skipped_check_due(), t0 + ForegroundWatch::kRecheck);
  // The owed check is made: nothing is owed any more.
  watch.update(job, shell, false, t0 + ForegroundWatch::kRecheck);
  EXPECT_FALSE(watch.skipped_check_due());
  // The shell in front again, or no terminal to ask: no job check is owed.
  watch.update(shell, shell, false, t0 + std::chrono::seconds(2));
  watch.update(shell, shell, false, t0 + std::chrono::seconds(2) + std::chrono::milliseconds(1));
  EXPECT_FALSE(watch.skipped_check_due());
  watch.update(job, shell, false, t0 + std::chrono::seconds(3));
  watch.update(job, shell, false, t0 + std::chrono::seconds(3) + std::chrono::milliseconds(1));
  ASSERT_TRUE(watch.skipped_check_due());
  watch.update(-1, shell, false, t0 + std::chrono::seconds(3) + std::chrono::milliseconds(2));
  EXPECT_FALSE(watch.skipped_check_due());
}

TEST_F(PtyForeground, ChangesArePushedAsTheAgentStartsAndExits) {
  PtyState state;
  std::mutex mu;
  std::vector<std::optional<ForegroundProcess>> heard;
  state.set_foreground_listener([&](std::uint64_t, const std::optional<ForegroundProcess>& f) {
    std::lock_guard lock(mu);
    heard.push_back(f);
  });
  const auto last_agent = [&]() -> std::optional<std::string> {
    std::lock_guard lock(mu);
    if (heard.empty() || !heard.back()) return std::nullopt;
    return heard.back()->agent_type.value_or("(other)");
  };
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  sh.type("claude\n");
  ASSERT_TRUE(sh.await("v9 ready"));
  // Nobody asks: the agent's own output is what makes the terminal look.
  ASSERT_TRUE(eventually([&] { return last_agent() == "claude"; }));
  sh.type("hello\n");
  ASSERT_TRUE(sh.await("got hello"));
  sh.type("/exit\n");
  ASSERT_TRUE(sh.await("agent-gone"));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mu);
    return !heard.empty() && !heard.back().has_value();
  }));
  // Only changes are pushed: no fact twice in a row, and no other agent on the way.
  std::lock_guard lock(mu);
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_NE(heard[i], heard[i - 1]) << i;
  for (const auto& f : heard) {
    if (f && f->agent_type) {
      EXPECT_EQ(*f->agent_type, "claude");
    }
  }
}

TEST_F(PtyForeground, TheCommandAnswersTheFactAsJson) {
  PtyState state;
  AppState app{&state};
  const CommandContext page{app, 1, nullptr};
  auto run = [&](const Json& args) {
    return run_command(*find_command("pty_foreground"), page, args);
  };
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  EXPECT_TRUE(run({{"id", id}}).is_null());
  sh.type("claude\n");
  ASSERT_TRUE(sh.await("v9 ready"));
  Json fact;
  ASSERT_TRUE(eventually([&] {
    fact = run({{"id", id}});
    return !fact.is_null();
  }));
  std::vector<std::string> keys;
  for (const auto& [key, value] : fact.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"pid", "name", "argv", "agentType"}));
  EXPECT_EQ(fact["agentType"], "claude");
  EXPECT_EQ(fact["argv"].back(), bin_ + "/claude");

  state.close(id);
  EXPECT_TRUE(run({{"id", id}}).is_null());
  EXPECT_THROW(run({{"id", id + 1}}), CommandError);
}

}  // namespace
}  // namespace kelvra
