/*
 * Tests the read-only view of a repository: branches, commits and a summary of its state. The
 * parser tests feed hand-written Git output to parse_branches and parse_commits, which pins down
 * separators and empty fields without running Git. The others run the queries on real
 * repositories, with ClonedRepo supplying a bare origin, a seed that pushes to it and a clone with
 * an upstream. Folders outside Git, branches without commits and a detached HEAD cover the cases
 * where values are absent.
 */
#include "git/git_queries.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "git/temp_repo.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using testing::git_ok;
using testing::TempDir;
using testing::TempRepo;

// Keeps the order of the input, so one comparison checks both the selection and the sorting.
std::vector<std::string> names(const std::vector<GitLensBranch>& branches) {
  std::vector<std::string> out;
  for (const auto& b : branches) out.push_back(b.name);
  return out;
}

TEST(GitLensParse, BranchesSkipRemoteHeadAndSortCurrentLocalRemote) {
  // Each line holds name, commit, upstream and full ref, separated by the byte 0x1F. The literals
  // break after the separator because a hex escape swallows all hex digits that follow, so "\x1f"
  // and "1111111" written together would be one escape.
  const std::string out =
      "zeta\x1f"
      "1111111\x1f\x1frefs/heads/zeta\n"
      "origin/HEAD\x1f"
      "2222222\x1f\x1frefs/remotes/origin/HEAD\n"
      "origin/main\x1f"
      "2222222\x1f\x1frefs/remotes/origin/main\n"
      "Main\x1f"
      "3333333\x1forigin/main\x1frefs/heads/Main\n"
      "dev\x1f"
      "4444444\x1f\x1frefs/heads/dev\n"
      "a/HEAD\x1f"
      "5555555\x1f\x1frefs/heads/a/HEAD\n";
  // The lines do not mark the current branch, so its name is passed in separately.
  const auto branches = parse_branches(out, "dev");
  // "a/HEAD" is 6 characters and ends in /HEAD: skipped like origin/HEAD. Byte order puts
  // "Main" before "zeta".
  EXPECT_EQ(names(branches), (std::vector<std::string>{"dev", "Main", "zeta", "origin/main"}));
  EXPECT_TRUE(branches[0].is_current);
  EXPECT_FALSE(branches[1].is_current);
  EXPECT_EQ(branches[1].upstream, "origin/main");
  // An empty upstream field means no upstream, not an upstream with an empty name.
  EXPECT_EQ(branches[2].upstream, std::nullopt);
  EXPECT_TRUE(branches[3].is_remote);
  EXPECT_EQ(branches[3].full_name, "refs/remotes/origin/main");
  EXPECT_EQ(branches[3].head, "2222222");
}

TEST(GitLensParse, CommitsKeepDecorationsButABareHead) {
  const std::string hash(40, 'a');
  const std::string p1(40, 'b');
  const std::string p2(40, 'c');
  // A record has seven fields split by 0x1F and ends with 0x1E and a line break. Parents are
  // separated by spaces, decorations by a comma and a space. The second record leaves parents,
  // email and decorations empty.
  const std::string out = hash + "\x1f" + p1 + " " + p2 +
                          "\x1f"
                          "Ann\x1f"
                          "ann@x.org\x1f"
                          "3 days ago\x1fMerge dev\x1fHEAD -> main, origin/main, origin/HEAD, "
                          "tag: stable, HEAD\x1e\n" +
                          p1 + "\x1f\x1f" + "Bob\x1f\x1f" + "1 year ago\x1fRoot\x1f\x1e\n";
  const auto commits = parse_commits(out);
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].short_hash, "aaaaaaa");
  EXPECT_EQ(commits[0].parents, (std::vector<std::string>{p1, p2}));
  EXPECT_EQ(commits[0].refs, (std::vector<std::string>{"HEAD -> main", "origin/main", "origin/HEAD",
                                                       "tag: stable"}));
  EXPECT_EQ(commits[0].relative_time, "3 days ago");
  // The empty field must give an empty list, not a list with one empty hash.
  EXPECT_TRUE(commits[1].parents.empty());
  EXPECT_TRUE(commits[1].refs.empty());
  EXPECT_EQ(commits[1].author_email, "");
  EXPECT_EQ(commits[1].subject, "Root");
}

TEST(GitLensParse, CommitCountIsClamped) {
  // Without a limit the count is 120; anything else is forced into 1 to 500, so 0 becomes 1 and
  // 501 becomes 500.
  const struct {
    std::optional<std::uint32_t> limit;
    std::uint32_t count;
  } cases[] = {{std::nullopt, 120}, {0, 1}, {1, 1}, {500, 500}, {501, 500}, {10000, 500}, {7, 7}};
  for (const auto& c : cases) EXPECT_EQ(commit_count(c.limit), c.count);
}

// A repository with one commit, cloned from a bare "origin" that has main and feature.
struct ClonedRepo {
  // Must stay the first member: members are initialized in the order of declaration, and the paths
  // below are built from it.
  TempDir dir;
  std::string origin = dir / "origin.git";
  std::string seed = dir / "seed";
  std::string clone = dir / "clone";
  ClonedRepo() {
    // Naming the first branch makes the bare repository's HEAD point to main whatever Git's
    // configured default is, so the clone checks out main.
    git_ok(dir.path(), {"init", "-q", "--bare", "-b", "main", origin});
    git_ok(dir.path(), {"init", "-q", "-b", "main", seed});
    for (const auto& r : {seed}) {
      git_ok(r, {"config", "user.name", "Seed"});
      git_ok(r, {"config", "user.email", "seed@x.org"});
    }
    testing::write_file(seed + "/a.txt", "a\n");
    git_ok(seed, {"add", "-A"});
    git_ok(seed, {"commit", "-q", "-m", "first"});
    git_ok(seed, {"branch", "feature"});
    git_ok(seed, {"push", "-q", origin, "main", "feature"});
    git_ok(dir.path(), {"clone", "-q", origin, clone});
    // Differs from the seed's identity, so the summary's author can be told apart as the clone's
    // own.
    git_ok(clone, {"config", "user.name", "Clone User"});
    git_ok(clone, {"config", "user.email", "clone@x.org"});
  }
};

TEST(GitLensSummary, CountsAheadBehindAndDirtyPathsAgainstTheUpstream) {
  ClonedRepo r;
  // Two commits ahead locally, one behind on origin.
  testing::write_file(r.seed + "/b.txt", "b\n");
  git_ok(r.seed, {"add", "-A"});
  git_ok(r.seed, {"commit", "-q", "-m", "remote"});
  git_ok(r.seed, {"push", "-q", r.origin, "main"});
  // The distance to the upstream is measured against the clone's copy of origin/main, which only
  // moves with this fetch. Without it, behind would be 0.
  git_ok(r.clone, {"fetch", "-q"});
  for (int i = 0; i < 2; ++i) {
    // Writes "0" and then "1", so the second commit has a change to record.
    testing::write_file(r.clone + "/l.txt", std::to_string(i));
    git_ok(r.clone, {"add", "-A"});
    git_ok(r.clone, {"commit", "-q", "-m", "local"});
  }
  testing::write_file(r.clone + "/sub/new file ü.txt", "x");
  testing::write_file(r.clone + "/a.txt", "changed\n");

  const GitLensSummary s = git_lens_summary(r.clone + "/sub");
  // root_path stays the folder that was asked for, while git_root is the top of the work tree and
  // gives the repository its name.
  EXPECT_EQ(s.root_path, r.clone + "/sub");
  EXPECT_EQ(s.git_root, r.clone);
  EXPECT_EQ(s.repo_name, "clone");
  EXPECT_TRUE(s.is_git_repo);
  EXPECT_EQ(s.branch, "main");
  EXPECT_EQ(s.upstream, "origin/main");
  EXPECT_EQ(s.author_name, "Clone User");
  EXPECT_EQ(s.ahead, 2u);
  EXPECT_EQ(s.behind, 1u);
  // The whole work tree counts, not only the subfolder.
  EXPECT_EQ(s.dirty_count, 2u);
  ASSERT_TRUE(s.head);
  EXPECT_EQ(s.head->size(), 7u);
}

TEST(GitLensSummary, OutsideARepositoryEmptyAndDetached) {
  TempDir plain;
  const GitLensSummary outside = git_lens_summary(plain.path());
  EXPECT_FALSE(outside.is_git_repo);
  EXPECT_EQ(outside.git_root, std::nullopt);
  // Without a Git root the name is the last part of the folder's own path.
  EXPECT_EQ(outside.repo_name, plain.path().substr(plain.path().rfind('/') + 1));
  EXPECT_EQ(outside.branch, std::nullopt);
  EXPECT_EQ(error_of([&] { git_lens_summary(plain / "missing"); }),
            "No such file or directory (os error 2)");

  // Before the first commit HEAD already names main but points to no commit, so the branch is
  // known and the head is not.
  TempRepo empty;
  const GitLensSummary unborn = git_lens_summary(empty.path());
  EXPECT_TRUE(unborn.is_git_repo);
  EXPECT_EQ(unborn.branch, "main");
  EXPECT_EQ(unborn.head, std::nullopt);
  EXPECT_EQ(unborn.upstream, std::nullopt);
  EXPECT_EQ(unborn.ahead, 0u);
  EXPECT_EQ(unborn.behind, 0u);
  // Git's own text: the branch has no commits yet.
  EXPECT_NE(error_of([&] {
              git_lens_commits(open_git_repo(empty.path()), false, {});
            }).find("does not have any commits"),
            std::string::npos);

  empty.write("a.txt", "a\n");
  empty.commit_all();
  empty.git({"checkout", "-q", "--detach"});
  const GitLensSummary detached = git_lens_summary(empty.path());
  // With no branch checked out, the short hash stands in for the branch name.
  EXPECT_EQ(detached.branch, detached.head);
  const auto branches = git_lens_branches(open_git_repo(empty.path()));
  ASSERT_EQ(branches.size(), 1u);
  // main still points to the checked out commit, but a detached HEAD is on no branch.
  EXPECT_FALSE(branches[0].is_current);
}

TEST(GitLensBranches, ListsLocalAndRemoteBranchesOfTheClone) {
  ClonedRepo r;
  git_ok(r.clone, {"branch", "dev-\xC3\xBC"});
  const auto branches = git_lens_branches(open_git_repo(r.clone));
  // The current branch comes first although "dev-" sorts before "main", then the other local
  // branch, then the remote ones.
  EXPECT_EQ(names(branches),
            (std::vector<std::string>{"main", "dev-\xC3\xBC", "origin/feature", "origin/main"}));
  EXPECT_TRUE(branches[0].is_current);
  EXPECT_EQ(branches[0].upstream, "origin/main");
  EXPECT_EQ(branches[1].upstream, std::nullopt);
  EXPECT_TRUE(branches[2].is_remote);
  EXPECT_FALSE(branches[1].is_remote);
  EXPECT_EQ(branches[1].head, branches[0].head);

  TempDir plain;
  // Opening happens inside the lambda too, so an error from either call is caught.
  EXPECT_EQ(error_of([&] { git_lens_branches(open_git_repo(plain.path())); }),
            "Project is not a git repository");
}

TEST(GitLensCommits, FollowsHeadOrEveryBranchWithMergeParentsFirstParentFirst) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("root");
  repo.git({"switch", "-q", "-c", "side"});
  repo.write("s.txt", "s\n");
  repo.commit_all("side work");
  repo.git({"switch", "-q", "main"});
  repo.write("m.txt", "m\n");
  repo.commit_all("main work");
  // Both branches have a commit of their own, so Git creates a merge commit with two parents
  // instead of moving main forward.
  repo.git({"merge", "-q", "--no-edit", "side"});
  repo.git({"switch", "-q", "-c", "later"});
  repo.write("l.txt", "l\n");
  repo.commit_all("later work");
  repo.git({"switch", "-q", "main"});
  repo.git({"tag", "stable"});

  const GitRepo r = open_git_repo(repo.path());
  const auto head_only = git_lens_commits(r, false, {});
  // The root, the work on side, the work on main and the merge make four; "later work" is not
  // reachable from main.
  ASSERT_EQ(head_only.size(), 4u);
  EXPECT_EQ(head_only[0].subject, "Merge branch 'side'");
  ASSERT_EQ(head_only[0].parents.size(), 2u);
  const std::string main_work = git_ok(repo.path(), {"rev-parse", "HEAD^1"});
  // rev-parse ends its output with a line break, which the parsed hash lacks.
  EXPECT_EQ(head_only[0].parents[0] + "\n", main_work);
  EXPECT_EQ(head_only[0].refs, (std::vector<std::string>{"HEAD -> main", "tag: stable"}));
  EXPECT_EQ(head_only[0].author_name, "Test User");
  EXPECT_EQ(head_only.back().subject, "root");
  EXPECT_TRUE(head_only.back().parents.empty());

  // With true, the commit on later is included as the fifth.
  const auto all = git_lens_commits(r, true, {});
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].subject, "later work");
  EXPECT_EQ(all[0].refs, (std::vector<std::string>{"later"}));
  // A limit of 0 is raised to 1, so one commit still comes back.
  EXPECT_EQ(git_lens_commits(r, true, 0).size(), 1u);
  EXPECT_EQ(git_lens_commits(r, true, 3).size(), 3u);
}

}  // namespace
}  // namespace kelvra
