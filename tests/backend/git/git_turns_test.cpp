// Every command that changes a repository waits for the repository's turn, held by another
// caller of this process or by another process, before it touches the repository; and it
// waits on a thread of its own, never on a worker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/command.h"
#include "git/git_repo.h"
#include "git/temp_repo.h"
#include "process/cancel_token.h"
#include "support/bounded_wait.h"

namespace kelvra {
namespace {

using testing::BoundedThread;
using testing::eventually;

struct Case {
  const char* command;
  Json args;
};

// A repository with one commit on main and a branch "other" at the same commit.
struct Repo : testing::TempRepo {
  Repo() {
    write("a.txt", "a\n");
    commit_all();
    git({"branch", "other"});
  }
  std::vector<Case> cases() const {
    const std::string r = path();
    return {
        {"git_lens_fetch", {{"rootPath", r}}},
        {"git_lens_pull", {{"rootPath", r}}},
        {"git_lens_push", {{"rootPath", r}}},
        {"git_lens_checkout_branch",
         {{"rootPath", r}, {"branchName", "main"}, {"isRemote", false}}},
        {"git_lens_merge_branch", {{"rootPath", r}, {"fromBranch", "other"}, {"toBranch", "main"}}},
        {"git_lens_rebase_branch",
         {{"rootPath", r}, {"upstreamBranch", "other"}, {"branchToRebase", "main"}}},
        {"git_lens_cherry_pick",
         {{"rootPath", r}, {"commitHash", std::string(40, 'a')}, {"targetBranch", "main"}}},
        {"git_lens_ensure_worktree",
         {{"rootPath", r}, {"branchName", "main"}, {"isRemote", false}}},
        {"git_lens_accept_version", {{"rootPath", r}, {"filePath", "a.txt"}, {"stage", 2}}},
        {"git_lens_resolve_conflict", {{"rootPath", r}, {"filePath", "a.txt"}, {"content", "x"}}},
        {"git_lens_commit_merge", {{"rootPath", r}}},
        {"git_lens_abort_operation", {{"rootPath", r}}},
    };
  }
};

// Runs `c` on its own thread while `hold` keeps the repository; `waiting` says when the
// command is seen waiting. The command must not finish before `release` is called.
void expect_waits(const Case& c, GitRepoQueue& queue, const std::function<bool()>& waiting,
                  const std::function<void()>& release) {
  AppState state;
  state.git_repos = &queue;
  const CommandContext ctx{state};
  std::atomic<bool> finished{false};
  BoundedThread run(c.command, [&] {
    const TaskControl control({}, std::make_shared<CancelToken>());
    try {
      run_command(*find_command(c.command), ctx, c.args, &control);
    } catch (const CommandError&) {
      // Its outcome does not matter here, only when it came.
    }
    finished = true;
  });
  EXPECT_TRUE(eventually([&] { return finished || waiting(); })) << c.command;
  EXPECT_FALSE(finished) << c.command << " ran while another held the repository";
  release();
  run.join();
  EXPECT_TRUE(finished) << c.command;
}

TEST(GitTurns, EachStateChangingCommandWaitsWhileThisProcessHoldsTheRepository) {
  Repo repo;
  const std::string root = open_git_repo(repo.path()).root;
  for (const auto& c : repo.cases()) {
    GitRepoQueue queue;
    auto held = std::make_unique<GitRepoQueue::Turn>(queue.wait_turn(root));
    expect_waits(
        c, queue, [&] { return queue.queued(root) == 2; }, [&] { held.reset(); });
  }
}

TEST(GitTurns, EachStateChangingCommandWaitsWhileAnotherProcessHoldsTheRepository) {
  Repo repo;
  const GitRepo opened = open_git_repo(repo.path());
  const std::string lock = *git_dir_of(opened) + "/" + kTurnLockFile;
  for (const auto& c : repo.cases()) {
    GitRepoQueue queue;
    // A lock of another open file description excludes this process's own as another
    // process's would.
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    expect_waits(
        c, queue, [&] { return queue.waiting_for_lock(opened.root) == 1; },
        [&] {
          ::close(fd);
          fd = -1;
        });
  }
}

TEST(GitTurns, TheListAboveHoldsEveryCommandThatChangesARepository) {
  // Such a command runs on a thread of its own (a task, or queued), so that waiting for its
  // turn holds no worker; every one of them is checked above.
  Repo repo;
  std::set<std::string> listed;
  for (const auto& c : repo.cases()) {
    listed.insert(c.command);
    const CommandSpec* spec = find_command(c.command);
    ASSERT_NE(spec, nullptr) << c.command;
    EXPECT_TRUE(spec->thread == CommandThread::Queued || spec->thread == CommandThread::Task)
        << c.command;
  }
  for (const auto& row : command_table()) {
    if (row.thread == CommandThread::Queued ||
        (row.thread == CommandThread::Task && row.name.starts_with("git_"))) {
      EXPECT_TRUE(listed.count(row.name)) << row.name << " is not checked for its turn";
    }
  }
}

}  // namespace
}  // namespace kelvra
