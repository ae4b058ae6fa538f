// SIGTERM, SIGINT and SIGHUP to `invoke --stdin`: the command in progress finishes and
// answers, no further line runs, every terminal is closed with all it started (except what
// left its session), and the process then dies of the signal it got; a signal it was started
// with ignored stays ignored. The window app, on a virtual display, also dies of the signal
// after its teardown (its terminals: ui/e2e).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/json.h"
#include "pty/process_census.h"
#include "pty/pty_test_support.h"

extern char** environ;

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::KillOnExit;
using testing::kPatience;
using testing::running;
using testing::running_in_session;
using testing::TempDir;

// In a child about to exec: the termination signals at their default (whatever this test
// process was started with), except `ignored` (0: none), which is ignored.
void reset_signals(int ignored) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = sig == ignored ? SIG_IGN : SIG_DFL;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

// `kelvra-workspace invoke --stdin` as a child process with pipes on both ends.
class InvokeProcess {
 public:
  // `env` entries ("NAME=value") replace or add to this process's environment. The process
  // starts with the termination signals at their default, except `ignored`.
  explicit InvokeProcess(const std::vector<std::string>& env, int ignored = 0) {
    std::vector<std::string> entries = env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& o : env) replaced = replaced || o.rfind(name + "=", 0) == 0;
      if (!replaced) entries.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {KELVRA_BINARY, "invoke", "--stdin", nullptr};

    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      reset_signals(ignored);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execve(KELVRA_BINARY, const_cast<char**>(argv), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~InvokeProcess() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  void send(const std::string& lines) {
    ASSERT_EQ(::write(to_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  static std::string request(const char* command, const Json& args) {
    return Json{{"command", command}, {"args", args}}.dump() + "\n";
  }

  // The next line of output; nothing if none comes in time or the output ends.
  std::optional<std::string> answer() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  Json call(const char* command, const Json& args) {
    send(request(command, args));
    const auto line = answer();
    return line ? Json::parse(*line) : Json();
  }

  // The wait status once the process has ended; nothing if it does not end in time.
  std::optional<int> wait_for_end() {
    eventually([&] {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    });
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

// Whether `sig` is still waiting to be delivered to process `pid`.
bool signal_pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      if ((mask >> (sig - 1)) & 1) return true;
    }
  }
  return false;
}

class Termination : public ::testing::Test {
 protected:
  std::vector<std::string> env() const {
    return {"KELVRA_WORKSPACE_SHELL=/bin/sh", "HOME=" + home_.path(),
            "XDG_DATA_HOME=" + home_.path() + "/data", "HISTFILE=/dev/null"};
  }
  TempDir home_;
};

class TerminationBySignal : public Termination, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationBySignal, ClosesEveryTerminalThenDiesOfTheSignal) {
  const int sig = GetParam();
  InvokeProcess invoke(env());
  ASSERT_EQ(invoke.call("pty_create", {{"cwd", nullptr}}), Json({{"ok", 0}}));
  const std::string typed =
      "echo \"SHELL$((0)):$$:\"; sleep 1000 & (trap '' HUP; exec sleep 1000) & "
      "setsid sh -c 'echo \"SURVIVOR$((0)):$$:\"; exec sleep 1000' &\n";
  ASSERT_EQ(invoke.call("pty_write", {{"id", 0}, {"data", typed}}), Json({{"ok", nullptr}}));

  std::string output;
  std::smatch shell_match;
  std::smatch survivor_match;
  const std::regex shell_re("SHELL0:([0-9]+):");
  const std::regex survivor_re("SURVIVOR0:([0-9]+):");
  ASSERT_TRUE(eventually([&] {
    output += invoke.call("pty_read", {{"id", 0}}).value("ok", Json::object()).value("data", "");
    return std::regex_search(output, shell_match, shell_re) &&
           std::regex_search(output, survivor_match, survivor_re);
  })) << output;
  const pid_t shell = std::stoi(shell_match[1]);
  const pid_t survivor = std::stoi(survivor_match[1]);
  KillOnExit cleanup;
  cleanup.add(survivor);
  ASSERT_TRUE(eventually([&] { return running_in_session(shell).size() == 3; }));

  ASSERT_EQ(::kill(invoke.pid(), sig), 0);
  const auto status = invoke.wait_for_end();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "status " << *status;
  // No waiting: the process ended only after its terminals had.
  EXPECT_FALSE(running(shell));
  EXPECT_TRUE(running_in_session(shell).empty());
  EXPECT_TRUE(running(survivor));
}

INSTANTIATE_TEST_SUITE_P(EachSignal, TerminationBySignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const auto& info) {
                           return std::string("SIG") + ::sigabbrev_np(info.param);
                         });

TEST_F(Termination, ASignalIgnoredFromTheStartStaysIgnored) {
  // As under nohup: SIGHUP ignored when the process starts.
  InvokeProcess invoke(env(), SIGHUP);
  ASSERT_EQ(invoke.call("pty_create", {{"cwd", nullptr}}), Json({{"ok", 0}}));
  ASSERT_EQ(::kill(invoke.pid(), SIGHUP), 0);
  ASSERT_TRUE(eventually([&] { return !signal_pending(invoke.pid(), SIGHUP); }));
  // Still serving: the next line runs and answers.
  EXPECT_EQ(invoke.call("pty_close", {{"id", 0}}), Json({{"ok", nullptr}}));
  ASSERT_EQ(::kill(invoke.pid(), SIGTERM), 0);
  const auto status = invoke.wait_for_end();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
}

TEST_F(Termination, TheCommandInProgressFinishesAndNoFurtherLineRuns) {
  // A `git` that runs until it is released, so that the signal comes during a command.
  const std::filesystem::path bin = home_ / "bin";
  testing::write_file(bin / "git",
                      "#!/bin/sh\n"
                      ": > '" +
                          home_ / "git-started" +
                          "'\n"
                          "while [ ! -e '" +
                          home_ / "git-release" +
                          "' ]; do sleep 0.05; done\n"
                          "echo 'fatal: not a git repository' >&2\nexit 128\n");
  std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
  std::vector<std::string> env = this->env();
  env.push_back("PATH=" + bin.string() + ":" + ::getenv("PATH"));
  InvokeProcess invoke(env);
  ASSERT_EQ(invoke.call("save_settings", {{"data", "{\"kept\":1}"}}), Json({{"ok", nullptr}}));

  // Both lines arrive at once; the signal comes while the first one runs.
  invoke.send(InvokeProcess::request("project_status", {{"rootPath", home_.path()}}) +
              InvokeProcess::request("save_settings", {{"data", "{\"lost\":2}"}}));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home_.path() + "/git-started"); }));
  ASSERT_EQ(::kill(invoke.pid(), SIGTERM), 0);
  ASSERT_TRUE(eventually([&] { return !signal_pending(invoke.pid(), SIGTERM); }));
  std::ofstream(home_.path() + "/git-release").close();

  const auto answer = invoke.answer();
  ASSERT_TRUE(answer.has_value()) << "the command in progress did not answer";
  EXPECT_TRUE(Json::parse(*answer).contains("ok") || Json::parse(*answer).contains("error"));
  EXPECT_EQ(invoke.answer(), std::nullopt);  // the second line did not run
  const auto status = invoke.wait_for_end();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;

  InvokeProcess after(this->env());
  EXPECT_EQ(after.call("load_settings", Json::object()), Json({{"ok", "{\"kept\":1}"}}));
}

// An Xvfb server on a free display, for as long as the object lives.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    std::string program;
    for (std::string_view dirs = ::getenv("PATH"); program.empty() && !dirs.empty();) {
      const auto colon = dirs.find(':');
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / "Xvfb";
      if (::access(candidate.c_str(), X_OK) == 0) program = candidate;
      dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    }
    if (program.empty()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const char* argv[] = {program.c_str(), "-displayfd", "3",   "-screen", "0",
                          "800x600x24",    "-nolisten",  "tcp", nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::dup2(fds[1], 3);
      ::execve(argv[0], const_cast<char**>(argv), environ);
      ::_exit(127);
    }
    ::close(null);
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(fds[0], &c, 1) != 1) break;
      number += c;
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Whether process `pid` has a handler of its own for `sig`.
bool catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    }
  }
  return false;
}

TEST_P(TerminationBySignal, TheWindowAppDiesOfTheSignalAfterItsTeardown) {
  const int sig = GetParam();
  const VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::vector<std::string> entries = {
      "DISPLAY=" + display.name(), "XDG_DATA_HOME=" + home_.path() + "/data",
      "XDG_CONFIG_HOME=" + home_.path() + "/config", "XDG_CACHE_HOME=" + home_.path() + "/cache"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
        !entry.starts_with("XDG_")) {
      entries.emplace_back(entry);
    }
  }
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {KELVRA_BINARY, nullptr};
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t app = ::fork();
  if (app == 0) {
    reset_signals(0);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(KELVRA_BINARY, const_cast<char**>(argv), envp.data());
    ::_exit(127);
  }
  ::close(null);
  ASSERT_GT(app, 0);
  std::optional<int> status;
  const auto ended = [&] {
    int s;
    if (!status && ::waitpid(app, &s, WNOHANG) == app) status = s;
    return status.has_value();
  };
  // The handler is in place once the app is past its start-up.
  const bool ready = eventually([&] { return ended() || catches(app, sig); });
  if (!ready || status) {
    if (!status) ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    FAIL() << "the app did not come up";
  }
  ASSERT_EQ(::kill(app, sig), 0);
  if (!eventually(ended)) {
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    FAIL() << "the app did not end";
  }
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "status " << *status;
}

}  // namespace
}  // namespace kelvra
