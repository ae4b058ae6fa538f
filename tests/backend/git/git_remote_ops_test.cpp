#include "git/git_remote_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "git/temp_repo.h"
#include "support/env_guard.h"

namespace kelvra {
namespace {

using testing::git_ok;
using testing::TempDir;

TEST(NoPromptEnv, KeepsTheUsersSshCommandAndAddsBatchMode) {
  const struct {
    std::optional<std::string> env_command;
    bool git_ssh;
    std::optional<std::string> config_command;
    std::vector<std::string> expected;
  } cases[] = {
      {std::nullopt,
       false,
       std::nullopt,
       {"GIT_TERMINAL_PROMPT=0", "GIT_SSH_COMMAND=ssh -o BatchMode=yes"}},
      {"ssh -i key",
       false,
       "ignored",
       {"GIT_TERMINAL_PROMPT=0", "GIT_SSH_COMMAND=ssh -i key -o BatchMode=yes"}},
      {std::nullopt,
       false,
       "ssh -p 2222",
       {"GIT_TERMINAL_PROMPT=0", "GIT_SSH_COMMAND=ssh -p 2222 -o BatchMode=yes"}},
      {std::nullopt, true, std::nullopt, {"GIT_TERMINAL_PROMPT=0"}},
      {"", false, std::nullopt, {"GIT_TERMINAL_PROMPT=0", "GIT_SSH_COMMAND=ssh -o BatchMode=yes"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(no_prompt_env(c.env_command, c.git_ssh, c.config_command), c.expected);
  }
}

// Two clones of a local bare "origin" whose main has one commit; "clone" has one more,
// not pushed yet.
struct Remote {
  TempDir dir;
  std::string origin = dir / "origin.git";
  std::string clone = dir / "clone";
  std::string other = dir / "other";
  Remote() {
    git_ok(dir.path(), {"init", "-q", "--bare", "-b", "main", origin});
    git_ok(dir.path(), {"init", "-q", "-b", "main", clone});
    git_ok(clone, {"remote", "add", "origin", origin});
    commit(clone, "a.txt");
    git_ok(clone, {"push", "-q", "-u", "origin", "main"});
    git_ok(dir.path(), {"clone", "-q", origin, other});
    commit(clone, "b.txt");
  }
  static void commit(const std::string& repo, const std::string& file) {
    git_ok(repo, {"config", "user.name", "U"});
    git_ok(repo, {"config", "user.email", "u@x.org"});
    testing::write_file(repo + "/" + file, file + "\n");
    git_ok(repo, {"add", "-A"});
    git_ok(repo, {"commit", "-q", "-m", file});
  }
};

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
  EXPECT_EQ(git_ok(r.other, {"rev-parse", "origin/main"}), git_ok(r.clone, {"rev-parse", "HEAD"}));
  const Json pulled = run_task("git_lens_pull", r.other);
  EXPECT_TRUE(pulled["success"].get<bool>()) << pulled.dump();
  EXPECT_EQ(git_ok(r.other, {"rev-parse", "HEAD"}), git_ok(r.clone, {"rev-parse", "HEAD"}));

  // A rejected push is a result, not an error.
  Remote::commit(r.other, "c.txt");
  git_ok(r.other, {"push", "-q"});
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
  env.set("GIT_SSH_COMMAND", bin / "fake-ssh");
  const Json fetched = run_task("git_lens_fetch", r.clone);
  EXPECT_FALSE(fetched["success"].get<bool>());
  const std::string err = fetched["stderr"].get<std::string>();
  EXPECT_NE(err.find("prompt=0"), std::string::npos) << err;
  EXPECT_NE(err.find("-o BatchMode=yes"), std::string::npos) << err;
}

TEST(RemoteOperations, OutsideARepositoryIsAnError) {
  TempDir plain;
  EXPECT_THROW(run_task("git_lens_fetch", plain.path()), CommandError);
}

}  // namespace
}  // namespace kelvra
