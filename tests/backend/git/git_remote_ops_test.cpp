/*
 * Runs fetch, pull and push on real Git repositories in temporary directories, and checks the JSON
 * results together with what reached the other side. A test usually builds a Remote, points its
 * "origin" at a bare directory, a fake ssh or a local socket, and sends a command through
 * run_task. Settings reach Git through the environment and through each repository's config, so
 * OwnGitSettings has to be set up before the Git commands it is meant to shield. The argument,
 * environment and progress-text helpers are also called directly, with tables of cases.
 */
#include "git/git_remote_ops.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "git/temp_repo.h"
#include "support/bounded_wait.h"
#include "support/env_guard.h"

namespace kelvra {
namespace {

using testing::git_ok;
using testing::TempDir;

TEST(NoPromptEnv, KeepsTheUsersSshCommandAndAddsBatchMode) {
  // The rows fix an order of precedence: a command from the environment beats one from the config,
  // and plain "ssh" is used when neither is there. With GIT_SSH set and no command, no
  // GIT_SSH_COMMAND may be added, because Git prefers that variable and would pass over the user's
  // program.
  const struct {
    std::optional<std::string> env_command;
    bool git_ssh;
    std::optional<std::string> config_command;
    std::vector<std::string> expected;
  } cases[] = {
      {std::nullopt, false, std::nullopt, {"GIT_SSH_COMMAND=ssh -o BatchMode=yes"}},
      {"ssh -i key", false, "ignored", {"GIT_SSH_COMMAND=ssh -i key -o BatchMode=yes"}},
      {std::nullopt, false, "ssh -p 2222", {"GIT_SSH_COMMAND=ssh -p 2222 -o BatchMode=yes"}},
      {std::nullopt, true, std::nullopt, {}},
      {"", false, std::nullopt, {"GIT_SSH_COMMAND=ssh -o BatchMode=yes"}},
  };
  // Always: no terminal prompt, no askpass program of Git's or ssh's, no credential
  // manager window.
  const std::vector<std::string> always = {"GIT_TERMINAL_PROMPT=0",
                                           "GIT_ASKPASS=", "SSH_ASKPASS_REQUIRE=never",
                                           "GCM_INTERACTIVE=never"};
  for (const auto& c : cases) {
    std::vector<std::string> expected = always;
    // Vectors compare element by element, so the ssh entry has to come after the four fixed ones.
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(no_prompt_env(c.env_command, c.git_ssh, c.config_command), expected);
  }
}

// Two clones of a local bare "origin" whose main has one commit; "clone" has one more,
// not pushed yet.
struct Remote {
  // Members are initialised in the order they are declared, so the directory has to come before
  // the paths built from it.
  TempDir dir;
  std::string origin = dir / "origin.git";
  std::string clone = dir / "clone";
  std::string other = dir / "other";
  // The order makes the starting state: "other" is cloned after the first push and so knows only
  // a.txt, while b.txt is committed last and leaves "clone" one commit ahead. The -u on the push
  // records the upstream that later pushes and pulls without arguments rely on.
  Remote() {
    git_ok(dir.path(), {"init", "-q", "--bare", "-b", "main", origin});
    git_ok(dir.path(), {"init", "-q", "-b", "main", clone});
    git_ok(clone, {"remote", "add", "origin", origin});
    commit(clone, "a.txt");
    git_ok(clone, {"push", "-q", "-u", "origin", "main"});
    git_ok(dir.path(), {"clone", "-q", origin, other});
    commit(clone, "b.txt");
  }
  // The identity goes into the repository's own config, so commits work even when HOME is an empty
  // directory. The file name is also the content and the message; using a name twice in one
  // repository would leave nothing to commit.
  static void commit(const std::string& repo, const std::string& file) {
    git_ok(repo, {"config", "user.name", "U"});
    git_ok(repo, {"config", "user.email", "u@x.org"});
    testing::write_file(repo + "/" + file, file + "\n");
    git_ok(repo, {"add", "-A"});
    git_ok(repo, {"commit", "-q", "-m", file});
  }
};

// Runs the command on the calling thread with a queue and state that last only for this call, so
// no turn carries over from one call to the next. Text from progress reports is appended to
// `progress` if given and dropped otherwise.
Json run_task(const char* name, const std::string& root, std::string* progress = nullptr) {
  GitRepoQueue queue;
  AppState state;
  state.git_repos = &queue;
  CommandContext ctx{state};
  const TaskControl control([&](Json report) {
    if (progress != nullptr) *progress += report["text"].get<std::string>();
  });
  return run_command(*find_command(name), ctx, {{"rootPath", root}}, &control);
}

TEST(RemoteOperations, PushFetchAndPullAgainstABareOrigin) {
  Remote r;
  std::string progress;
  const Json pushed = run_task("git_lens_push", r.clone, &progress);
  EXPECT_TRUE(pushed["success"].get<bool>()) << pushed.dump();
  // What Git wrote arrived as progress too.
  EXPECT_NE(progress.find("main"), std::string::npos) << progress;

  const Json fetched = run_task("git_lens_fetch", r.other);
  EXPECT_TRUE(fetched["success"].get<bool>()) << fetched.dump();
  // A fetch moves only the remote-tracking branch, so origin/main is compared here; HEAD of
  // "other" is compared after the pull.
  EXPECT_EQ(git_ok(r.other, {"rev-parse", "origin/main"}), git_ok(r.clone, {"rev-parse", "HEAD"}));
  const Json pulled = run_task("git_lens_pull", r.other);
  EXPECT_TRUE(pulled["success"].get<bool>()) << pulled.dump();
  EXPECT_EQ(git_ok(r.other, {"rev-parse", "HEAD"}), git_ok(r.clone, {"rev-parse", "HEAD"}));

  // A rejected push is a result, not an error.
  Remote::commit(r.other, "c.txt");
  git_ok(r.other, {"push", "-q"});
  // "clone" still ends at b.txt while origin now has c.txt on top of it. With d.txt the two
  // histories diverge, so Git refuses the push as not a fast-forward.
  Remote::commit(r.clone, "d.txt");
  const Json rejected = run_task("git_lens_push", r.clone);
  EXPECT_FALSE(rejected["success"].get<bool>());
  EXPECT_NE(rejected["stderr"].get<std::string>().find("rejected"), std::string::npos);
}

TEST(RemoteOperations, SshRunsInBatchModeAndGitNeverPrompts) {
  Remote r;
  TempDir bin;
  // An ssh that reports how it was called and fails like an unreachable host.
  testing::write_file(bin / "fake-ssh",
                      "#!/bin/sh\necho \"prompt=$GIT_TERMINAL_PROMPT args=$*\" >&2\nexit 255\n");
  ASSERT_EQ(::chmod((bin / "fake-ssh").c_str(), 0755), 0);
  git_ok(r.clone, {"remote", "set-url", "origin", "ssh://git.example.invalid/repo.git"});
  testing::EnvGuard env;
  env.set("GIT_SSH", std::nullopt);
  // The script stands in for a user's own ssh command. It has to be started with BatchMode added
  // to its arguments, which it echoes on standard error, where the result picks them up.
  env.set("GIT_SSH_COMMAND", bin / "fake-ssh");
  const Json fetched = run_task("git_lens_fetch", r.clone);
  EXPECT_FALSE(fetched["success"].get<bool>());
  const std::string err = fetched["stderr"].get<std::string>();
  EXPECT_NE(err.find("prompt=0"), std::string::npos) << err;
  EXPECT_NE(err.find("-o BatchMode=yes"), std::string::npos) << err;
}

// A listening socket on 127.0.0.1 that never answers: connections complete in its backlog
// and then hear nothing.
struct SilentServer {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  // The zeroed address leaves port 0, which lets the kernel choose a free port; getsockname then
  // reads back the number for `port`. If socket() failed, fd is -1 and bind fails, so that case
  // throws too.
  SilentServer() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd); }
  // A copy would close the same descriptor a second time.
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
};

// An HTTP server on 127.0.0.1 that wants credentials for everything (401 with Basic) and
// keeps the requests' header blocks.
struct AuthServer : SilentServer {
  std::mutex mu;
  std::string requests;
  std::atomic<bool> stop{false};
  // The thread starts in this initialiser and serve() uses the mutex, the text and the flag at
  // once, so `loop` has to stay the last member.
  testing::BoundedThread loop{"the HTTP server", [this] { serve(); }};
  // The thread is joined before the base class closes fd, so serve() never polls a closed
  // descriptor.
  ~AuthServer() {
    stop = true;
    loop.join();
  }
  void serve() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // The 50 ms limit brings the loop back to look at `stop` even when no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string head;
      char buf[4096];
      // The whole head is searched after each read because the blank line may be split, with
      // "\r\n" ending one read and "\r\n" starting the next. A client that closes or stays silent
      // for 2 s ends the loop, and what it sent is still kept.
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      {
        // The request is stored before the answer goes out, so a client that has its 401 can count
        // on seen() holding the request.
        std::lock_guard lock(mu);
        requests += head;
      }
      const std::string answer =
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"test\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::write(c, answer.data(), answer.size());
      ::close(c);
    }
  }
  std::string seen() {
    std::lock_guard lock(mu);
    return requests;
  }
};

// Git's settings come from the repository alone: no user or system file, no proxy.
struct OwnGitSettings {
  // Declared before env, so the directory outlives the guard whose variables point to it.
  TempDir home;
  testing::EnvGuard env;
  OwnGitSettings() {
    env.set("HOME", home.path());
    env.set("XDG_CONFIG_HOME", home.path());
    env.set("GIT_CONFIG_NOSYSTEM", "1");
    for (const char* proxy :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      env.set(proxy, std::nullopt);
    }
  }
};

TEST(RemoteOperations, AnAskpassProgramIsNeverRunAndNothingWaitsForIt) {
  OwnGitSettings settings;
  Remote r;
  AuthServer server;
  git_ok(r.clone, {"remote", "set-url", "origin",
                   "http://127.0.0.1:" + std::to_string(server.port) + "/repo.git"});
  TempDir bin;
  // The script creates this file before it sleeps, so a run leaves its mark even if the process is
  // stopped later.
  const std::string asked = bin / "asked";
  // An askpass that notes it was run, then waits as one waiting for a person would.
  testing::write_file(bin / "askpass", "#!/bin/sh\ntouch '" + asked + "'\nsleep 600\n");
  ASSERT_EQ(::chmod((bin / "askpass").c_str(), 0755), 0);
  // Git can take an askpass program from GIT_ASKPASS, core.askPass or SSH_ASKPASS. All three name
  // the script, so overlooking a single one would be enough to run it.
  settings.env.set("GIT_ASKPASS", bin / "askpass");
  settings.env.set("SSH_ASKPASS", bin / "askpass");
  settings.env.set("DISPLAY", ":0");
  git_ok(r.clone, {"config", "core.askPass", bin / "askpass"});
  for (const char* command : {"git_lens_fetch", "git_lens_pull", "git_lens_push"}) {
    const Json result = run_task(command, r.clone);
    EXPECT_FALSE(result["success"].get<bool>()) << command;
    // Git writes this text when it needs credentials and may not ask on the terminal, so the
    // command did get as far as the question.
    EXPECT_NE(result["stderr"].get<std::string>().find("terminal prompts disabled"),
              std::string::npos)
        << command << ": " << result.dump();
    EXPECT_FALSE(std::filesystem::exists(asked)) << command;
  }
  // Shows that the failures came from the 401 answers and not from a connection that was never
  // made.
  EXPECT_NE(server.seen().find("/repo.git/info/refs"), std::string::npos) << server.seen();
}

TEST(RemoteOperations, ACredentialHelperThatAnswersWithoutAskingIsStillUsed) {
  OwnGitSettings settings;
  Remote r;
  AuthServer server;
  git_ok(r.clone, {"remote", "set-url", "origin",
                   "http://127.0.0.1:" + std::to_string(server.port) + "/repo.git"});
  // Git runs a helper starting with "!" as shell code and adds the action as its argument. Only
  // "get" is answered; "store" and "erase" print nothing.
  git_ok(r.clone, {"config", "credential.helper",
                   "!f() { test \"$1\" = get && echo username=u && echo password=p; }; f"});
  const Json result = run_task("git_lens_fetch", r.clone);
  // The server answers 401 to every request, with or without credentials, so the fetch fails here
  // as well. The proof is the header it received.
  EXPECT_FALSE(result["success"].get<bool>());
  // "u:p" in Base64.
  EXPECT_NE(server.seen().find("Authorization: Basic dTpw"), std::string::npos) << server.seen();
}

TEST(RemoteOperations, ARemoteThatStopsAnsweringEndsTheOperationWithAClearText) {
  Remote r;
  SilentServer server;
  git_ok(r.clone, {"remote", "set-url", "origin",
                   "git://127.0.0.1:" + std::to_string(server.port) + "/repo.git"});
  // Called directly because run_task has no way to pass a time limit; one second keeps the test
  // short and shows up as "1 s" in the message.
  const OperationResult result = run_remote_operation(
      open_git_repo(r.clone), {"fetch", "--progress", "origin"}, {}, std::chrono::seconds(1));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.err, "Stopped after 1 s without progress: the remote did not answer.");
}

TEST(RemoteOperations, PullKeepsTheUsersOwnWayOfPulling) {
  OwnGitSettings settings;
  // keeps_setting means the user has already chosen how to pull, so the arguments must stay bare.
  // Otherwise --no-rebase is expected.
  const struct {
    std::vector<std::string> config;  // key, value, key, value ...
    bool keeps_setting;
  } cases[] = {
      {{}, false},
      {{"pull.ff", "only"}, true},
      {{"pull.rebase", "true"}, true},
      {{"pull.rebase", "false"}, true},
      {{"branch.main.rebase", "true"}, true},
      // Another branch's setting is not this branch's.
      {{"branch.other.rebase", "true"}, false},
  };
  for (const auto& c : cases) {
    testing::TempRepo repo;
    // Steps through key and value pairs. Writing the bound as i + 1 < size() also holds for an
    // empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < c.config.size(); i += 2) {
      repo.git({"config", c.config[i], c.config[i + 1]});
    }
    const auto args = pull_args(open_git_repo(repo.path()));
    const std::vector<std::string> expected =
        c.keeps_setting ? std::vector<std::string>{"pull", "--progress"}
                        : std::vector<std::string>{"pull", "--progress", "--no-rebase"};
    EXPECT_EQ(args, expected) << (c.config.empty() ? "(none)" : c.config[0]);
  }
}

TEST(RemoteOperations, PullWithFastForwardOnlyRefusesToMergeDivergedHistories) {
  OwnGitSettings settings;
  Remote r;
  // origin gets b.txt; "other" makes a commit of its own.
  git_ok(r.clone, {"push", "-q"});
  // Both sides now have one commit on top of a.txt, b.txt in origin and c.txt here, so a
  // fast-forward is impossible.
  Remote::commit(r.other, "c.txt");
  const std::string before = git_ok(r.other, {"rev-parse", "HEAD"});
  git_ok(r.other, {"config", "pull.ff", "only"});
  const Json refused = run_task("git_lens_pull", r.other);
  EXPECT_FALSE(refused["success"].get<bool>()) << refused.dump();
  EXPECT_EQ(git_ok(r.other, {"rev-parse", "HEAD"}), before);
  // Without a setting of the user's, a pull merges.
  git_ok(r.other, {"config", "--unset", "pull.ff"});
  const Json merged = run_task("git_lens_pull", r.other);
  EXPECT_TRUE(merged["success"].get<bool>()) << merged.dump();
  // The line holds the commit and its parents, each 40 hex digits followed by a space or the final
  // newline. A merge has two parents, giving 3 * 41 = 123 characters; a commit with one parent
  // would give 82.
  EXPECT_EQ(git_ok(r.other, {"rev-list", "--parents", "-n", "1", "HEAD"}).size(), 3 * 41u);
}

TEST(RemoteOperations, OnlyTheLastFrameOfAProgressLineStays) {
  // A carriage return starts a new frame that replaces the text since the last newline, so
  // "a\rb\rc" leaves "c". One right before a newline belongs to the line's end: "Counting:
  // 1\rCounting: 2\r\n" keeps "Counting: 2" and not an empty line.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain\ntext\n", "plain\ntext\n"},
      {"Receiving objects:  50% (1/2)\rReceiving objects: 100% (2/2), done.\nnext\n",
       "Receiving objects: 100% (2/2), done.\nnext\n"},
      {"Counting: 1\rCounting: 2\r\n", "Counting: 2\n"},
      {"a\rb\rc", "c"},
      {"\r\r\n", "\n"},
      {"CONFLICT (content): x\r\n", "CONFLICT (content): x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_progress_frames(c.in), c.out) << c.in;
}

TEST(RemoteOperations, OutsideARepositoryIsAnError) {
  TempDir plain;
  // Unlike a rejected push, this throws, so there is no result with success set to false.
  EXPECT_THROW(run_task("git_lens_fetch", plain.path()), CommandError);
}

}  // namespace
}  // namespace kelvra
