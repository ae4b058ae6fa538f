/*
 * Checks the parsing of Git's worktree list, the folder name derived from a branch, and the
 * listing and creation of worktrees in real repositories. The parser and name tests work on fixed
 * strings, while the others build repositories with `RepoInFolder` and compare paths, branches and
 * error texts. Creation turns a branch name into a slug, places the worktree beside the repository
 * as `<repository>-<slug>` and adds a number when that place is taken. Tests of refused names also
 * count worktrees and branches afterwards, to show that nothing was added.
 */
#include "git/git_worktrees.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/errors.h"
#include "git/temp_repo.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using namespace std::string_literals;
using testing::git_ok;
using testing::TempDir;

// A repository named `name` with one commit inside a temporary folder, so that worktrees
// made beside it are removed with the folder.
struct RepoInFolder {
  // Has to be declared before `root`, whose initialiser reads it.
  TempDir dir;
  std::string root;
  explicit RepoInFolder(const std::string& name = "app") : root(dir / name) {
    git_ok(dir.path(), {"init", "-q", "-b", "main", root});
    git_ok(root, {"config", "user.name", "Test User"});
    git_ok(root, {"config", "user.email", "test@example.com"});
    testing::write_file(root + "/a.txt", "a\n");
    git_ok(root, {"add", "-A"});
    git_ok(root, {"commit", "-q", "-m", "first"});
  }
};

TEST(WorktreeParse, ReadsBareLinkedAndDetachedEntries) {
  TempDir dir;
  // The `s` suffix keeps the NULs inside the literals, where a plain C string would end at the
  // first one. Fields end with one NUL and entries are parted by an empty field. The last entry
  // here ends without that empty field and must still be returned.
  const std::string out =
      "worktree /srv/main.git\0bare\0\0worktree "s + dir.path() + "\0HEAD "s +
      std::string(40, 'a') + "\0branch refs/heads/feature/x\0locked reason\0\0"s +
      "worktree /srv/with\nnewline\0HEAD "s + std::string(40, 'b') + "\0detached\0prunable\0"s;
  // The second argument is the folder to mark as current, so the entry with the path of `dir` is
  // the one with `is_current` set.
  const auto list = parse_worktrees_z(out, dir.path());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, "/srv/main.git");
  EXPECT_TRUE(list[0].is_bare);
  EXPECT_EQ(list[0].branch, std::nullopt);
  EXPECT_EQ(list[0].head, std::nullopt);
  EXPECT_FALSE(list[0].is_current);
  EXPECT_EQ(list[1].branch, "feature/x");
  // The 40-digit hash is shortened to its first seven characters.
  EXPECT_EQ(list[1].head, "aaaaaaa");
  EXPECT_TRUE(list[1].is_current);
  // A newline is legal in a path, and is kept as part of it because fields end at NULs and not at
  // line ends.
  EXPECT_EQ(list[2].path, "/srv/with\nnewline");
  EXPECT_TRUE(list[2].is_detached);
  EXPECT_EQ(list[2].branch, std::nullopt);
}

TEST(WorktreeSlug, KeepsSafeAsciiAndTrimsHyphens) {
  // In "feature/\xC3\xBC" the slash and the two-byte character become one hyphen each, giving
  // "feature--", and trimming leaves "feature". A name made of such characters alone trims to
  // nothing and falls back to "branch". The literal before "b" is split because a hex escape takes
  // in all hex digits that follow it, and "b" is one.
  const struct {
    const char* local;
    const char* slug;
  } cases[] = {
      {"feature/login", "feature-login"},
      {"feature/\xC3\xBC", "feature"},  // one hyphen per character, not per byte
      {"my branch", "my-branch"},
      {"v1.2_rc-3", "v1.2_rc-3"},
      {"/-x-/", "x"},
      {"\xC3\xBC\xC3\xBC", "branch"},
      {"a\xC3\xBC"
       "b",
       "a-b"},
  };
  for (const auto& c : cases) EXPECT_EQ(worktree_slug(c.local), c.slug) << c.local;
  // For a remote branch the part up to the first slash is dropped, so "feature/x" keeps its own
  // slash. Without a slash there is nothing to drop, and with `false` the name is returned as it
  // is.
  EXPECT_EQ(worktree_local_name("origin/feature/x", true), "feature/x");
  EXPECT_EQ(worktree_local_name("origin", true), "origin");
  EXPECT_EQ(worktree_local_name("feature/x", false), "feature/x");
}

TEST(Worktrees, BareMainRepositoryWithTwoLinkedWorktrees) {
  RepoInFolder seed("seed");
  TempDir& dir = seed.dir;
  const std::string bare = dir / "main.git";
  git_ok(dir.path(), {"clone", "-q", "--bare", seed.root, bare});
  git_ok(bare, {"branch", "two"});
  git_ok(bare, {"worktree", "add", "-q", dir / "one", "main"});
  // `--detach` checks out the commit of `two` without attaching the branch, so the entry is
  // reported as detached.
  git_ok(bare, {"worktree", "add", "-q", "--detach", dir / "two", "two"});

  const auto list = list_git_worktrees(dir / "one");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].is_bare);
  EXPECT_EQ(list[0].branch, std::nullopt);
  EXPECT_EQ(list[1].branch, "main");
  EXPECT_TRUE(list[1].is_current);
  EXPECT_TRUE(list[2].is_detached);
  EXPECT_FALSE(list[2].is_current);

  // A subfolder of a worktree is no worktree's folder.
  std::filesystem::create_directories(dir / "one/sub");
  // Git still lists the worktrees from inside a subfolder, so the list is not empty, but the
  // current mark needs the folder of the worktree itself and not one below it.
  for (const auto& w : list_git_worktrees(dir / "one/sub")) EXPECT_FALSE(w.is_current);

  TempDir plain;
  EXPECT_NE(error_of([&] { list_git_worktrees(plain.path()); }), "(no error)");
}

TEST(EnsureWorktree, CreatesBesideTheRepositoryAndReusesExistingOnes) {
  RepoInFolder r;
  // Both names give the slug "feature-login", which makes the second worktree collide with the
  // folder of the first.
  git_ok(r.root, {"branch", "feature/login"});
  git_ok(r.root, {"branch", "feature-login"});
  const GitRepo repo = open_git_repo(r.root);

  const GitLensWorktree first = ensure_worktree(repo, "  feature/login  ", false);
  EXPECT_EQ(first.path, r.dir / "app-feature-login");
  EXPECT_EQ(first.branch, "feature/login");
  // Same slug: the next free suffix.
  const GitLensWorktree second = ensure_worktree(repo, "feature-login", false);
  EXPECT_EQ(second.path, r.dir / "app-feature-login-2");
  // Asking again returns the existing one and adds nothing.
  const GitLensWorktree again = ensure_worktree(repo, "feature/login", false);
  EXPECT_EQ(again.path, first.path);
  // The main working folder and the two created worktrees: the third call added none.
  EXPECT_EQ(list_git_worktrees(r.root).size(), 3u);

  EXPECT_EQ(error_of([&] { ensure_worktree(repo, "-x", false); }), "Invalid branch name");
  EXPECT_EQ(error_of([&] {
              ensure_worktree(repo, "no-such-branch", false);
            }).find("no-such-branch") != std::string::npos,
            true);
}

TEST(EnsureWorktree, RemoteBranchGetsALocalTrackingBranch) {
  RepoInFolder origin("origin");
  // Made in the origin alone, so after the clone it exists there as a remote-tracking branch
  // without a local one.
  git_ok(origin.root, {"branch", "feature/\xC3\xBC"});
  RepoInFolder holder("my app");
  const std::string clone = holder.dir / "my app clone";
  git_ok(holder.dir.path(), {"clone", "-q", origin.root, clone});
  const GitRepo repo = open_git_repo(clone);

  const GitLensWorktree w = ensure_worktree(repo, "origin/feature/\xC3\xBC", true);
  // The slug of the local name is "feature", since the last character is not ASCII, and it is
  // joined to the clone's folder name, whose spaces stay.
  EXPECT_EQ(w.path, holder.dir / "my app clone-feature");
  EXPECT_EQ(w.branch, "feature/\xC3\xBC");
  // `@{u}` names the upstream of the checked-out branch, so this proves that the new local branch
  // tracks the remote one.
  EXPECT_EQ(git_ok(w.path, {"rev-parse", "--abbrev-ref", "@{u}"}), "origin/feature/\xC3\xBC\n");
  // Found again by its local name.
  EXPECT_EQ(ensure_worktree(repo, "origin/feature/\xC3\xBC", true).path, w.path);
}

TEST(EnsureWorktree, ANameThatIsNoBranchIsRefusedAndAddsNothing) {
  RepoInFolder r;
  git_ok(r.root, {"branch", "feature"});
  const GitRepo repo = open_git_repo(r.root);
  // The first four names resolve to commits in Git. ":/first", for instance, finds the commit by
  // the message `RepoInFolder` gives it. Checking that a name resolves is therefore not enough: it
  // has to be a branch.
  const struct {
    const char* name;
    bool is_remote;
    const char* error;
  } cases[] = {
      // Revisions: each would add one more detached worktree per call.
      {"HEAD~0", false, "Branch 'HEAD~0' was not found."},
      {":/first", false, "Branch ':/first' was not found."},
      {"@", false, "Branch '@' was not found."},
      {"feature~0", false, "Branch 'feature~0' was not found."},
      {"no-such-branch", false, "Branch 'no-such-branch' was not found."},
      // A local branch named as if it were a remote one.
      {"feature", true, "Branch 'feature' was not found."},
      // The part after the remote's name becomes an option-like local name.
      {"origin/-M", true, "Invalid branch name"},
      {"origin/--force", true, "Invalid branch name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { ensure_worktree(repo, c.name, c.is_remote); }), c.error) << c.name;
  }
  EXPECT_EQ(list_git_worktrees(r.root).size(), 1u);
  // If "-M" or "--force" reached Git as an option, a branch could be renamed, moved or added. The
  // list of branches and the current branch would show it.
  EXPECT_EQ(git_ok(r.root, {"branch", "--format=%(refname:short)"}), "feature\nmain\n");
  EXPECT_EQ(git_ok(r.root, {"branch", "--show-current"}), "main\n");
}

TEST(EnsureWorktree, ALinkThatLeadsNowhereIsInTheWayLikeAFile) {
  for (const char* what : {"dangling", "loop"}) {
    // A fresh repository per round, so the branch is not yet checked out and the first choice of
    // folder is taken by the link alone.
    RepoInFolder r;
    git_ok(r.root, {"branch", "feature"});
    const std::string taken = r.dir / "app-feature";
    if (std::string(what) == "dangling") {
      ASSERT_EQ(::symlink((r.dir / "missing").c_str(), taken.c_str()), 0);
    } else {
      // The link points to itself, so following it fails with an error other than "not found". A
      // check that follows links finds no file in either round, though the name is taken.
      ASSERT_EQ(::symlink(taken.c_str(), taken.c_str()), 0);
    }
    const GitLensWorktree w = ensure_worktree(open_git_repo(r.root), "feature", false);
    EXPECT_EQ(w.path, r.dir / "app-feature-2") << what;
    EXPECT_EQ(w.branch, "feature") << what;
    // The link is left as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(taken)) << what;
    EXPECT_FALSE(std::filesystem::exists(r.dir / "missing")) << what;
  }
}

}  // namespace
}  // namespace kelvra
