// agent_install as a task: the installer's output reaches the caller while it runs, and
// cancelling ends the installer with everything it started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/fake_agents.h"
#include "app/command.h"
#include "process/cancel_token.h"
#include "process/process_runner.h"
#include "support/bounded_wait.h"

namespace kelvra {
namespace {

using testing::FakeAgentsTest;

// Whether process `pid` is gone (or a zombie nobody reaped) within a few seconds. A process
// that was sent SIGKILL is torn down by the kernel and reaped by whoever adopted it, a
// moment after the signal.
bool ends(int pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    if (text.empty() || text.find(") Z") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class AgentInstallTask : public FakeAgentsTest {
 protected:
  // Runs agent_install for `agent` with `control`; the error text, or "" on success.
  std::string install(const char* agent, const TaskControl& control, Json* result = nullptr) {
    AppState state;
    CommandContext ctx{state};
    try {
      Json r = run_command(*find_command("agent_install"), ctx, {{"agentType", agent}}, &control);
      if (result != nullptr) *result = std::move(r);
    } catch (const CommandError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(AgentInstallTask, TheInstallersOutputArrivesAsItIsWritten) {
  // The installer waits until the caller has seen its first line (or gives up and says so);
  // only a report sent while it runs lets it finish normally.
  const std::string flag = (bin() / "seen").string();
  fake_program("npm", "echo 'fetching é'; echo 'warn' >&2; i=0; while [ ! -e '" + flag +
                          "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                          "[ -e '" +
                          flag + "' ] && echo done || echo 'gave up'");
  std::vector<Json> reports;
  const TaskControl control([&](Json report) {
    if (report["text"].get<std::string>().find("fetching") != std::string::npos) {
      std::ofstream(flag) << "";
    }
    reports.push_back(std::move(report));
  });
  Json result;
  EXPECT_EQ(install("claude", control, &result), "");
  EXPECT_EQ(result.dump(), R"({"success":true,"stdout":"fetching é\ndone","stderr":"warn"})");
  std::string out, err;
  for (const auto& r : reports) {
    (r["stream"] == "stdout" ? out : err) += r["text"].get<std::string>();
  }
  EXPECT_EQ(out, "fetching é\ndone\n");
  EXPECT_EQ(err, "warn\n");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().dump(), R"({"stream":"stdout","text":"fetching é\n"})");
}

TEST_F(AgentInstallTask, CancellingEndsTheInstallerAndWhatItStarted) {
  const std::string pids = (bin() / "pids").string();
  // npm starts a child of its own and waits; the caller cancels once both run.
  fake_program("npm", "sleep 1000 & echo $! > '" + pids + "'; echo $$ >> '" + pids +
                          "'; echo started; wait");
  auto token = std::make_shared<CancelToken>();
  const TaskControl control(
      [&](const Json& report) {
        if (report["text"].get<std::string>().find("started") != std::string::npos) token->cancel();
      },
      token);
  EXPECT_EQ(install("opencode", control), "Cancelled");
  std::ifstream in(pids);
  std::vector<int> started;
  for (int p; in >> p;) started.push_back(p);
  ASSERT_EQ(started.size(), 2u);
  for (int p : started) EXPECT_TRUE(ends(p)) << p;
}

TEST_F(AgentInstallTask, WithoutACallerItStillInstallsAndAnswersOnce) {
  fake_program("npm", "echo 'added 1 package'");
  AppState state;
  CommandContext ctx{state};
  EXPECT_EQ(run_command(*find_command("agent_install"), ctx, {{"agentType", "opencode"}}).dump(),
            R"({"success":true,"stdout":"added 1 package","stderr":""})");
}

// The executable's `invoke agent_install`, started with its standard output and error on
// pipes.
struct InvokeProcess {
  pid_t pid = -1;
  int out = -1;
  int err = -1;

  explicit InvokeProcess(const std::vector<std::string>& args) {
    int o[2], e[2];
    EXPECT_EQ(::pipe2(o, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(e, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_adddup2(&fa, e[1], 2);
    std::vector<char*> argv = {const_cast<char*>(KELVRA_BINARY), const_cast<char*>("invoke")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid, KELVRA_BINARY, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(o[1]);
    ::close(e[1]);
    out = o[0];
    err = e[0];
  }
  ~InvokeProcess() {
    ::close(out);
    ::close(err);
  }

  // Reads `fd` until `text` has arrived, the stream ends or kPatience has passed;
  // everything read.
  static std::string read_until(int fd, const std::string& text) {
    std::string got;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    while (got.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The wait status once the process has ended; one that has not ended within kPatience
  // is killed, and the test fails.
  int wait() {
    int status = 0;
    if (!testing::eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
      ADD_FAILURE() << "invoke did not end within " << testing::kPatience.count() << " s";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    return status;
  }
};

TEST_F(AgentInstallTask, OnTheCommandLineReportsGoToStandardErrorAndTheResultToStandardOutput) {
  fake_program("npm", "echo one; echo two >&2");
  InvokeProcess p({"agent_install", R"({"agentType": "opencode"})"});
  const std::string err = InvokeProcess::read_until(p.err, "\n{never}");
  const std::string out = InvokeProcess::read_until(p.out, "\n{never}");
  const int status = p.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, R"({"success":true,"stdout":"one","stderr":"two"})"
                 "\n");
  // Both reports, in the order of their own stream.
  EXPECT_NE(err.find(R"({"stream":"stdout","text":"one\n"})"), std::string::npos) << err;
  EXPECT_NE(err.find(R"({"stream":"stderr","text":"two\n"})"), std::string::npos) << err;
}

TEST_F(AgentInstallTask, StdinRequestsAskingForProgressGetItBeforeTheirAnswer) {
  fake_program("npm", "echo one");
  testing::write_file(
      (bin() / "requests").string(),
      R"({"command": "agent_install", "args": {"agentType": "opencode"}, "progress": true})"
      "\n"
      R"({"command": "agent_install", "args": {"agentType": "opencode"}})"
      "\n");
  const CapturedOutput out = hidden_shell_output("exec '" KELVRA_BINARY "' invoke --stdin < '" +
                                                 (bin() / "requests").string() + "'");
  EXPECT_EQ(out.out, R"({"progress":{"stream":"stdout","text":"one\n"}})"
                     "\n"
                     R"({"ok":{"success":true,"stdout":"one","stderr":""}})"
                     "\n"
                     R"({"ok":{"success":true,"stdout":"one","stderr":""}})"
                     "\n");
}

TEST_F(AgentInstallTask, SigtermOnTheCommandLineEndsTheInstallerBeforeTheProcess) {
  const std::string pids = (bin() / "pids").string();
  fake_program("npm", "sleep 1000 & echo $! > '" + pids + "'; echo $$ >> '" + pids +
                          "'; echo started; wait");
  InvokeProcess p({"agent_install", R"({"agentType": "opencode"})"});
  ASSERT_NE(InvokeProcess::read_until(p.err, "started").find("started"), std::string::npos);
  ::kill(p.pid, SIGTERM);
  const int status = p.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The installer and its child were ended before invoke itself.
  std::ifstream in(pids);
  std::vector<int> started;
  for (int pid; in >> pid;) started.push_back(pid);
  ASSERT_EQ(started.size(), 2u);
  for (int pid : started) EXPECT_TRUE(ends(pid)) << pid;
}

}  // namespace
}  // namespace kelvra
