/*
 * Runs merge, rebase, cherry-pick and checkout on real temporary repositories, then asks Git what
 * became of the branches. BranchRepo sets up branches of which feature and conflict clash in
 * a.txt, so a test chooses success or conflict by the names it passes. A merge or rebase that
 * succeeds returns to dev, where the fixture leaves the repository, while one stopped by a
 * conflict stays where it stopped. Malformed arguments surface as errors; a refusal by Git comes
 * back as an unsuccessful OperationResult.
 */
#include "git/git_branch_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_queries.h"
#include "git/temp_repo.h"
#include "support/env_guard.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using testing::git_ok;
using testing::TempDir;
using testing::TempRepo;

std::string current(const TempRepo& repo) {
  return current_branch_name(repo.path()).value_or("");
}

// main: a.txt "base"; feature: a.txt "feature" plus f.txt; conflict: a.txt "conflict";
// dev: one more commit on main's base. The repository is on dev.
struct BranchRepo : TempRepo {
  BranchRepo() {
    write("a.txt", "base\n");
    commit_all("base");
    git({"switch", "-q", "-c", "feature"});
    write("a.txt", "feature\n");
    write("f.txt", "f\n");
    commit_all("feature work");
    // The start point main is essential: cut from feature, this branch would already contain
    // feature's commit and merging the two could not conflict.
    git({"switch", "-q", "-c", "conflict", "main"});
    write("a.txt", "conflict\n");
    commit_all("conflicting work");
    git({"switch", "-q", "-c", "dev", "main"});
    write("d.txt", "d\n");
    commit_all("dev work");
  }
  GitRepo repo() const { return open_git_repo(path()); }
};

TEST(MergeBranch, MergesIntoTheTargetAndSwitchesBack) {
  BranchRepo r;
  // The spaces around the name have to be trimmed before Git sees it. The repository is on dev, so
  // the merge must switch to main and back.
  const OperationResult result = merge_branch(r.repo(), " feature ", "main");
  EXPECT_TRUE(result.success) << result.err;
  EXPECT_EQ(current(r), "dev");
  // Reads the file as committed on main, since the work tree is dev's again and still holds
  // "base".
  EXPECT_EQ(git_ok(r.path(), {"show", "main:a.txt"}), "feature\n");
}

TEST(MergeBranch, ConflictsLeaveTheRepositoryOnTheTargetInTheMerge) {
  BranchRepo r;
  const OperationResult result = merge_branch(r.repo(), "conflict", "feature");
  EXPECT_FALSE(result.success);
  EXPECT_NE(result.out.find("CONFLICT"), std::string::npos) << result.out;
  EXPECT_EQ(current(r), "feature");
  // MERGE_HEAD exists only while a merge is unfinished, so this shows that the conflict was not
  // aborted.
  EXPECT_TRUE(run_git_output(r.path(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).success);
}

TEST(MergeBranch, IntoTheCurrentBranchSwitchesNothing) {
  BranchRepo r;
  const OperationResult result = merge_branch(r.repo(), "feature", "dev");
  EXPECT_TRUE(result.success) << result.err;
  EXPECT_EQ(current(r), "dev");
  EXPECT_EQ(git_ok(r.path(), {"show", "dev:f.txt"}), "f\n");
}

TEST(MergeBranch, AFailedSwitchIsTheResult) {
  BranchRepo r;
  const OperationResult result = merge_branch(r.repo(), "feature", "nowhere");
  EXPECT_FALSE(result.success);
  EXPECT_NE(result.err.find("nowhere"), std::string::npos);
  EXPECT_EQ(current(r), "dev");
}

TEST(BranchOps, RejectTheirArgumentsWithTheirLabels) {
  BranchRepo r;
  const GitRepo repo = r.repo();
  // Each row has one bad argument, so the label tells which one was refused. "abc12" consists of
  // hex digits but has only five, while "abcdefg" has seven characters of which "g" is no hex
  // digit.
  const struct {
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {[&] { merge_branch(repo, "-x", "main"); }, "Invalid from branch"},
      {[&] { merge_branch(repo, "feature", "a\tb"); }, "Invalid to branch"},
      {[&] { rebase_branch(repo, "  ", "main"); }, "Invalid upstream branch"},
      {[&] { rebase_branch(repo, "main", "--force"); }, "Invalid target branch"},
      {[&] { cherry_pick(repo, "abc12", "main"); }, "Invalid commit hash"},
      {[&] { cherry_pick(repo, "abcdefg", "main"); }, "Invalid commit hash"},
      {[&] { cherry_pick(repo, "-abcdef1", "main"); }, "Invalid commit hash"},
      {[&] { cherry_pick(repo, "abcdef1", "-main"); }, "Invalid target branch"},
      {[&] { checkout_branch_name(" "); }, "Invalid branch name"},
      {[&] { checkout_branch_name("-b"); }, "Invalid branch name"},
      {[&] { checkout_branch_name(std::string("a\0b", 3)); }, "Invalid branch name"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error);
  // Only the checks of switching apply to its name: a tab inside is Git's to refuse.
  EXPECT_EQ(checkout_branch_name("  a\tb "), "a\tb");
  EXPECT_EQ(current(r), "dev");
}

TEST(RebaseBranch, SucceedsAndSwitchesBackOrStopsOnTheRebasedBranch) {
  BranchRepo r;
  // The first name is the new base and the second the branch replayed on it, so feature gains
  // d.txt from dev.
  OperationResult ok = rebase_branch(r.repo(), "dev", "feature");
  EXPECT_TRUE(ok.success) << ok.err;
  EXPECT_EQ(current(r), "dev");
  EXPECT_EQ(git_ok(r.path(), {"show", "feature:d.txt"}), "d\n");

  // After the first rebase feature still turns a.txt into "feature", so the commit that writes
  // "conflict" cannot be replayed on it.
  const OperationResult stopped = rebase_branch(r.repo(), "feature", "conflict");
  EXPECT_FALSE(stopped.success);
  // Git stays in the rebase of "conflict" (HEAD is detached while a rebase runs).
  EXPECT_TRUE(std::filesystem::exists(r / ".git/rebase-merge"));
  EXPECT_EQ(git_text(r.path(), {"branch", "--show-current"}), std::nullopt);
}

TEST(CherryPick, OntoAnotherLocalBranchStaysThere) {
  BranchRepo r;
  const std::string hash = git_ok(r.path(), {"rev-parse", "dev"}).substr(0, 40);
  const OperationResult result = cherry_pick(r.repo(), hash, "feature");
  EXPECT_TRUE(result.success) << result.err;
  EXPECT_EQ(current(r), "feature");
  EXPECT_EQ(git_ok(r.path(), {"show", "feature:d.txt"}), "d\n");
  // Git prints a summary here; the generated text is only for a silent success.
  EXPECT_FALSE(result.out.empty());

  // "x" is a well-formed name, so its absence comes back as a failed result, not as an error.
  const OperationResult missing = cherry_pick(r.repo(), hash, "x");
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Target branch 'x' was not found locally.");
  EXPECT_EQ(cherry_pick(r.repo(), hash, "origin/main").err,
            "Target branch 'origin/main' was not found locally.");
}

TEST(CherryPick, SilentSuccessIsReportedInWords) {
  BranchRepo r;
  const std::string hash = git_ok(r.path(), {"rev-parse", "feature"}).substr(0, 40);
  // A git on PATH that runs the real one but says nothing and does nothing for cherry-pick.
  const std::string real_git = trim_ascii(hidden_shell_output("command -v git").out);
  TempDir bin;
  testing::write_file(bin / "git", "#!/bin/sh\ncase \"$1\" in cherry-pick) exit 0;; esac\nexec '" +
                                       real_git + "' \"$@\"\n");
  ASSERT_EQ(::chmod((bin / "git").c_str(), 0755), 0);
  // The script's folder goes in front of the old PATH, so it is found before the real git.
  testing::EnvGuard path("PATH", bin.path() + ":" + std::string(::getenv("PATH")));
  const OperationResult result = cherry_pick(r.repo(), hash, "main");
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.out, "Cherry-picked " + hash.substr(0, 7) + " into main.");
  EXPECT_EQ(result.err, "");
}

TEST(CheckoutBranch, SwitchesLocalOrTracksRemote) {
  TempDir dir;
  TempRepo origin;
  origin.write("a.txt", "a\n");
  origin.commit_all();
  origin.git({"branch", "feature"});
  const std::string clone = dir / "clone";
  git_ok(dir.path(), {"clone", "-q", origin.path(), clone});
  const GitRepo repo = open_git_repo(clone);

  // The clone has only main as a local branch, so feature exists there just as origin/feature. The
  // last argument decides whether a local branch tracking it may be created.
  const OperationResult refused = checkout_branch(repo, "origin/feature", false);
  EXPECT_FALSE(refused.success);
  const OperationResult tracked = checkout_branch(repo, "origin/feature", true);
  EXPECT_TRUE(tracked.success) << tracked.err;
  EXPECT_EQ(current_branch_name(clone), "feature");
  EXPECT_EQ(git_ok(clone, {"rev-parse", "--abbrev-ref", "@{u}"}), "origin/feature\n");
  EXPECT_TRUE(checkout_branch(repo, checkout_branch_name("  main  "), false).success);
  EXPECT_EQ(current_branch_name(clone), "main");
}

}  // namespace
}  // namespace kelvra
