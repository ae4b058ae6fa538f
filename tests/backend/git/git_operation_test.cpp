#include "git/git_operation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "git/git_branch_ops.h"
#include "git/git_conflicts.h"
#include "git/temp_repo.h"
#include "process/process_runner.h"
#include "support/env_guard.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;
using testing::git_ok;

// main and "other" both changed c.txt since their common commit; "other" then also added
// d.txt in a second commit. Any editor Git might open fails, so an operation that asked
// for one fails too.
struct Diverged : testing::TempRepo {
  testing::EnvGuard env{"GIT_EDITOR", "false"};
  Diverged() {
    git({"config", "core.editor", "false"});
    write("c.txt", "base\n");
    commit_all("base");
    git({"switch", "-q", "-c", "other"});
    write("c.txt", "theirs\n");
    commit_all("theirs");
    write("d.txt", "d\n");
    commit_all("add d");
    git({"switch", "-q", "main"});
    write("c.txt", "ours\n");
    commit_all("ours");
  }
  GitRepo project() const { return open_git_repo(path()); }
  std::string head() const { return git_ok(path(), {"rev-parse", "HEAD"}); }
  std::string branch() const { return git_ok(path(), {"branch", "--show-current"}); }
};

std::string subjects(const Diverged& r, const std::string& range) {
  return git_ok(r.path(), {"log", "--format=%s", range});
}

// One operation that stops on the conflict in c.txt, and what its completion leaves.
struct Operation {
  const char* name;
  std::function<OperationResult(const Diverged&)> start;
  std::function<void(const Diverged&)> expect_completed;
};

const Operation kOperations[] = {
    {"merge", [](const Diverged& r) { return merge_branch(r.project(), "other", "main"); },
     [](const Diverged& r) {
       EXPECT_EQ(r.branch(), "main\n");
       EXPECT_EQ(subjects(r, "-1"), "Merge branch 'other'\n");
       EXPECT_EQ(git_ok(r.path(), {"rev-parse", "HEAD^2"}),
                 git_ok(r.path(), {"rev-parse", "other"}));
     }},
    // "other" rebased onto main: its first commit conflicts, the second applies after it.
    {"rebase", [](const Diverged& r) { return rebase_branch(r.project(), "main", "other"); },
     [](const Diverged& r) {
       // Finished on the branch, not left on a detached HEAD half way.
       EXPECT_EQ(r.branch(), "other\n");
       EXPECT_EQ(subjects(r, "main..other"), "add d\ntheirs\n");
       EXPECT_TRUE(
           run_git_output(r.path(), {"merge-base", "--is-ancestor", "main", "other"}).success);
     }},
    {"cherry-pick",
     [](const Diverged& r) {
       const std::string hash = git_ok(r.path(), {"rev-parse", "other~1"});
       return cherry_pick(r.project(), hash.substr(0, 40), "main");
     },
     [](const Diverged& r) {
       EXPECT_EQ(r.branch(), "main\n");
       EXPECT_EQ(subjects(r, "-2"), "theirs\nours\n");
     }},
};

TEST(GitOperation, NothingIsInProgressInACleanRepository) {
  Diverged r;
  EXPECT_EQ(operation_in_progress(r.project()), std::nullopt);
  EXPECT_EQ(error_of([&] { abort_operation(r.project()); }), "Nothing to abort");
}

TEST(GitOperation, AnOperationStoppedOnConflictsIsNamedAndCompletedWithoutAnEditor) {
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    Diverged r;
    ASSERT_FALSE(op.start(r).success);
    const GitRepo p = r.project();
    EXPECT_EQ(operation_in_progress(p), op.name);
    resolve_conflict(p, "c.txt", "both\n");
    const OperationResult done = complete_operation(p);
    EXPECT_TRUE(done.success) << done.out << "\n" << done.err;
    EXPECT_EQ(operation_in_progress(p), std::nullopt);
    EXPECT_EQ(git_ok(r.path(), {"status", "--porcelain"}), "");
    EXPECT_EQ(git_ok(r.path(), {"show", "HEAD:c.txt"}), "both\n");
    op.expect_completed(r);
  }
}

TEST(GitOperation, AbortingReturnsToWhereTheOperationStarted) {
  for (const auto& op : kOperations) {
    SCOPED_TRACE(op.name);
    Diverged r;
    const std::string main_head = git_ok(r.path(), {"rev-parse", "main"});
    const std::string other_head = git_ok(r.path(), {"rev-parse", "other"});
    ASSERT_FALSE(op.start(r).success);
    const GitRepo p = r.project();
    const OperationResult aborted = abort_operation(p);
    EXPECT_TRUE(aborted.success) << aborted.err;
    EXPECT_EQ(operation_in_progress(p), std::nullopt);
    EXPECT_EQ(git_ok(r.path(), {"status", "--porcelain"}), "");
    EXPECT_EQ(git_ok(r.path(), {"rev-parse", "main"}), main_head);
    EXPECT_EQ(git_ok(r.path(), {"rev-parse", "other"}), other_head);
    // A rebase goes back to the branch it rebased, the others stay on main.
    EXPECT_EQ(r.branch(), std::string(op.name) == "rebase" ? "other\n" : "main\n");
    EXPECT_EQ(error_of([&] { abort_operation(p); }), "Nothing to abort");
  }
}

}  // namespace
}  // namespace kelvra
