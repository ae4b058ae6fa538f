// The channel of agents' own events, end to end: the real hook program sends what an agent
// hands it, the app hears it for the right terminal, and nobody else is heard.
#include "agents/agent_events.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "process/process_runner.h"
#include "pty/pty_state.h"
#include "pty/pty_test_support.h"
#include "support/bounded_wait.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using testing::eventually;
using testing::TempDir;

class AgentEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events_ = AgentEvents::start(dir_ / "run/app", KELVRA_AGENT_HOOK_BINARY, {"claude", "codex"});
    ASSERT_NE(events_, nullptr);
    events_->set_listener([this](Json e) {
      std::lock_guard lock(mu_);
      heard_.push_back(std::move(e));
    });
  }

  std::vector<Json> heard() {
    std::lock_guard lock(mu_);
    return heard_;
  }

  // Runs the hook program as an agent would: `description` on its standard input, the
  // terminal's environment `env` (plus `more`).
  CapturedOutput run_hook(const SessionEnv& env, const std::string& agent, const std::string& event,
                          const std::string& description, std::vector<std::string> more = {}) {
    RunOptions options;
    for (const auto& [name, value] : env.vars) options.env.push_back(name + "=" + value);
    for (auto& m : more) options.env.push_back(std::move(m));
    return run_process({"/bin/sh", "-c", "printf '%s' \"$1\" | \"$2\" hook \"$3\" \"$4\"", "sh",
                        description, KELVRA_AGENT_HOOK_BINARY, agent, event},
                       nullptr, options);
  }

  TempDir dir_;
  std::unique_ptr<AgentEvents> events_;
  std::mutex mu_;
  std::vector<Json> heard_;
};

TEST_F(AgentEventsTest, TheHookReportsTheEventOfItsTerminalWithTheFieldsTheAppUses) {
  const SessionEnv seven = events_->environment_for(7);
  const SessionEnv eight = events_->environment_for(8);
  const auto run = run_hook(
      eight, "claude", "UserPromptSubmit",
      R"({"session_id":"s-1","prompt":"add a test","tool_input":{"content":"secret file"}})");
  EXPECT_TRUE(run.success);
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(eventually([&] { return heard().size() == 1; }));
  const Json e = heard()[0];
  EXPECT_EQ(e["id"], 8);
  EXPECT_EQ(e["agent"], "claude");
  EXPECT_EQ(e["event"], "UserPromptSubmit");
  EXPECT_EQ(e["sessionId"], "s-1");
  EXPECT_EQ(e["prompt"], "add a test");
  // What the agent does (tool input, file contents) never leaves the agent.
  EXPECT_EQ(e.dump().find("secret file"), std::string::npos);
  EXPECT_NE(seven.vars, eight.vars);
}

TEST_F(AgentEventsTest, ALineWithoutOneOfTheAppsSecretsIsNotHeard) {
  SessionEnv forged = events_->environment_for(3);
  for (auto& [name, value] : forged.vars) {
    if (name == "KELVRA_AGENT_SECRET") value = std::string(value.size(), '0');
  }
  EXPECT_TRUE(run_hook(forged, "claude", "Stop", "{}").success);
  // A real one sent after it arrives alone.
  EXPECT_TRUE(run_hook(events_->environment_for(4), "claude", "Stop", "{}").success);
  ASSERT_TRUE(eventually([&] { return !heard().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(heard().size(), 1u);
  EXPECT_EQ(heard()[0]["id"], 4);
}

TEST_F(AgentEventsTest, APeerOfAnotherUserIsNotHeardEvenWithTheSecret) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Open the folders so that another user can reach the socket at all: the uid check alone
  // must refuse it.
  const std::string socket = events_->socket_path();
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod((dir_ / "run").c_str(), 0755);
  ::chmod((dir_ / "run/app").c_str(), 0755);
  ::chmod(socket.c_str(), 0666);
  const SessionEnv env = events_->environment_for(5);
  std::string secret;
  for (const auto& [name, value] : env.vars) {
    if (name == "KELVRA_AGENT_SECRET") secret = value;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket.c_str(), socket.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    const std::string line =
        Json{{"secret", secret}, {"agent", "claude"}, {"event", "Stop"}}.dump() + "\n";
    // The app may hang up at once (it checks the peer on accept): a failed send is fine.
    (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even connect";
  EXPECT_TRUE(run_hook(events_->environment_for(6), "claude", "Stop", "{}").success);
  ASSERT_TRUE(eventually([&] { return !heard().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(heard().size(), 1u);
  EXPECT_EQ(heard()[0]["id"], 6);
}

TEST_F(AgentEventsTest, APermissionQuestionWaitsForTheAnswerFromTheDesktop) {
  const SessionEnv env = events_->environment_for(9);
  auto hook = std::async(std::launch::async, [&] {
    return run_hook(env, "claude", "PermissionRequest", R"({"tool_name":"Bash"})",
                    {"KELVRA_AGENT_ANSWER_MS=20000"});
  });
  ASSERT_TRUE(eventually([&] { return heard().size() == 1; }));
  const Json e = heard()[0];
  EXPECT_EQ(e["tool"], "Bash");
  ASSERT_TRUE(e.contains("requestId"));
  EXPECT_TRUE(events_->answer(e["requestId"].get<std::uint64_t>(), "allow"));
  ASSERT_TRUE(testing::ready_in_time(hook, "the hook's end"));
  const auto run = hook.get();
  EXPECT_TRUE(run.success);
  const Json printed = Json::parse(run.out);
  EXPECT_EQ(printed["hookSpecificOutput"]["decision"]["behavior"], "allow");
  // The hook is gone: a second answer reaches nobody.
  EXPECT_FALSE(events_->answer(e["requestId"].get<std::uint64_t>(), "deny"));
}

TEST_F(AgentEventsTest, KeysTypedInTheTerminalLetAWaitingHookGoWithoutAnAnswer) {
  const SessionEnv env = events_->environment_for(9);
  const SessionEnv other = events_->environment_for(10);
  auto waiting = [&](const SessionEnv& e) {
    return std::async(std::launch::async, [&, e] {
      return run_hook(e, "claude", "PermissionRequest", "{}", {"KELVRA_AGENT_ANSWER_MS=20000"});
    });
  };
  auto hook = waiting(env);
  auto other_hook = waiting(other);
  ASSERT_TRUE(eventually([&] { return heard().size() == 2; }));
  events_->input(9);  // the user answered in terminal 9
  ASSERT_TRUE(testing::ready_in_time(hook, "the hook's end"));
  EXPECT_EQ(hook.get().out, "");  // the agent's own question decides
  // Terminal 10's hook still waits, and still takes its answer.
  EXPECT_NE(other_hook.wait_for(std::chrono::milliseconds(300)), std::future_status::ready);
  for (const Json& e : heard()) {
    const auto request = e["requestId"].get<std::uint64_t>();
    if (e["id"] == 10) {
      EXPECT_TRUE(events_->answer(request, "deny"));
    } else {
      EXPECT_FALSE(events_->answer(request, "allow"));
    }
  }
  ASSERT_TRUE(testing::ready_in_time(other_hook, "the other hook's end"));
  EXPECT_NE(other_hook.get().out.find("\"deny\""), std::string::npos);
}

TEST_F(AgentEventsTest, WithoutTheAppTheHookDoesNothingAndSucceeds) {
  SessionEnv env = events_->environment_for(1);
  events_.reset();  // the app is gone: its socket with it
  const auto run =
      run_hook(env, "claude", "PermissionRequest", "{}", {"KELVRA_AGENT_ANSWER_MS=20000"});
  EXPECT_TRUE(run.success);
  EXPECT_EQ(run.out, "");
  // Outside the app's terminals entirely.
  EXPECT_TRUE(run_hook(SessionEnv{}, "codex", "notify", "{}").success);
}

// Login profiles set PATH anew; the launchers stay first in the shell the user types into.
TEST_F(AgentEventsTest, ATerminalsShellFindsTheLaunchersFirstAfterItsLoginProfile) {
  testing::EnvGuard shell("KELVRA_WORKSPACE_SHELL", "/bin/bash");
  testing::EnvGuard home("HOME", dir_.path());
  testing::write_file(dir_ / ".bash_profile", "PATH=/usr/bin:/bin\nexport PATH\n");
  PtyState pty;
  pty.set_session_env([this](std::uint64_t id) { return events_->environment_for(id); });
  testing::ShellSession session(pty, pty.create(dir_.path()));
  EXPECT_EQ(session.query("$PATH"), events_->launchers() + ":/usr/bin:/bin");
  EXPECT_EQ(session.query("$(command -v claude)"), events_->launchers() + "/claude");
  pty.set_session_env(nullptr);
}

}  // namespace
}  // namespace kelvra
