/*
 * Checks how ignored files of a repository are offered for copying, how they are copied into a
 * linked worktree, and how a missing branch is made. The copy and branch tests work on a real
 * repository and worktree built by `Project` on disk, then look at the resulting files, modes and
 * Git output. Refusals are compared by their error text through `error_of`, which yields "(no
 * error)" when the call does not throw. Tests that expect a refusal also look for side effects,
 * such as a copied file or a new branch.
 */
#include "git/git_worktree_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "git/git_runner.h"
#include "git/temp_repo.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::git_ok;
using testing::TempDir;
using testing::write_file;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `lstat` looks at the link itself, so a link whose target is missing still counts as present. A
// check that follows links would answer false there and hide a stray link.
bool exists_no_follow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A repository `app` with ignored files of every kind, and a linked worktree `app-wt` of the
// branch "work", both inside one temporary folder.
struct Project {
  // Members are initialised in the order they are declared, so `dir` has to stand before the two
  // paths built from it.
  TempDir dir;
  std::string root = dir / "app";
  std::string worktree = dir / "app-wt";
  GitRepo repo;

  Project() {
    git_ok(dir.path(), {"init", "-q", "-b", "main", root});
    git_ok(root, {"config", "user.name", "Test User"});
    git_ok(root, {"config", "user.email", "test@example.com"});
    // The `*.ignored` pattern covers the links, the pipe and the folder made below, so what keeps
    // them out of the offered list is their kind and not a missing ignore rule. The file is
    // committed, so the linked worktree gets the same rules.
    write_file(root + "/.gitignore",
               ".env\n.env.*\nnode_modules/\n*.log\nconfig/secrets.json\n*.ignored\nbig.bin\n"
               "a/b/.env2\na/b/c/deep.env\n.DS_Store\n");
    write_file(root + "/config/app.json", "{}\n");
    write_file(root + "/README.md", "# app\n");
    write_file(root + "/a/b/c/keep.txt", "tracked, so a/b and a/b/c are listed file by file\n");
    git_ok(root, {"add", "-A"});
    git_ok(root, {"commit", "-q", "-m", "first"});
    // The mode 0600 set next differs from what a file usually gets by default, which lets the copy
    // test see whether the mode was carried over.
    write_file(root + "/.env", "KEY=secret\n");
    ::chmod((root + "/.env").c_str(), 0600);
    write_file(root + "/.env.local", "LOCAL=1\n");
    write_file(root + "/node_modules/pkg/index.js", "x\n");
    write_file(root + "/debug.log", "log\n");
    write_file(root + "/.DS_Store", "x");
    write_file(root + "/config/secrets.json", "{\"token\": 1}\n");
    // A folder Git does not track that holds only ignored files is left out whole.
    write_file(root + "/private/.env", "P=1\n");
    write_file(root + "/a/b/.env2", "two\n");
    write_file(root + "/a/b/c/deep.env", "deep\n");
    // One byte above the limit, so this file is left out for its size alone: it sits at the top
    // level and is a regular file.
    write_file(root + "/big.bin", std::string(kIgnoredFileMaxBytes + 1, 'x'));
    // The target is a regular file inside the repository that could itself be copied, so a refusal
    // of this path can only come from its being a link.
    fs::create_symlink(root + "/.env", root + "/link.ignored");
    fs::create_directory(dir / "elsewhere");
    write_file(dir / "elsewhere/.env", "OUTSIDE=1\n");
    fs::create_directory_symlink(dir / "elsewhere", root + "/linkdir.ignored");
    ::mkfifo((root + "/pipe.ignored").c_str(), 0600);
    fs::create_directory(root + "/folder.ignored");
    // A new worktree receives the tracked files alone. It therefore starts with `config/app.json`
    // and `a/b/c/keep.txt` but with none of the ignored files, and needs the commit above to have
    // something to check out.
    git_ok(root, {"worktree", "add", "-q", "-b", "work", worktree});
    repo = {root, root};
  }
};

// Order goes by depth before name: `config/secrets.json` is one folder down and comes before
// `a/b/.env2`, which is two down, although "a" sorts before "c". `a/b/c/deep.env` is three folders
// down and is left out, as are `debug.log`, `.DS_Store` and the content of `node_modules`.
TEST(IgnoredFiles, OffersShallowSmallRegularFilesShallowFirst) {
  Project p;
  EXPECT_EQ(ignored_files_worth_copying(p.repo),
            (std::vector<std::string>{".env", ".env.local", "config/secrets.json", "a/b/.env2"}));
}

TEST(IgnoredFiles, IsBoundedAndEmptyWithoutIgnoredFiles) {
  testing::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all();
  const GitRepo git{repo.path(), repo.path()};
  EXPECT_EQ(ignored_files_worth_copying(git), std::vector<std::string>{});
  // Git reads ignore rules from the working folder, so this file takes effect without being
  // committed.
  repo.write(".gitignore", "*.env\n");
  // Counting from 1000 gives names of equal length for any count up to 9000, so order by text and
  // order by number agree and "1000.env" is first in both. The five extra files make the list hit
  // its limit.
  for (std::size_t i = 0; i < kIgnoredFileLimit + 5; ++i)
    repo.write(std::to_string(1000 + i) + ".env", "x");
  const auto offered = ignored_files_worth_copying(git);
  ASSERT_EQ(offered.size(), kIgnoredFileLimit);
  EXPECT_EQ(offered.front(), "1000.env");
}

TEST(CopyIntoWorktree, CopiesFilesWithTheirModeAndMakesMissingFolders) {
  Project p;
  // Takes away `a/b/c/keep.txt` with its folders, so copying `a/b/.env2` has to make `a` and `a/b`
  // first. The deletion shows up in the status checked at the end.
  fs::remove_all(p.worktree + "/a");
  copy_into_worktree(p.repo, p.worktree, {".env", "config/secrets.json", "a/b/.env2"});
  EXPECT_EQ(read_file(p.worktree + "/.env"), "KEY=secret\n");
  EXPECT_EQ(read_file(p.worktree + "/config/secrets.json"), "{\"token\": 1}\n");
  EXPECT_EQ(read_file(p.worktree + "/a/b/.env2"), "two\n");
  struct stat st;
  ASSERT_EQ(::stat((p.worktree + "/.env").c_str(), &st), 0);
  // The mask drops the file type bits that `st_mode` also holds and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(p.worktree)) {
    EXPECT_EQ(entry.path().filename().string().find("kelvra-copy"), std::string::npos)
        << entry.path();
  }
  // The worktree's status does not show the copies (Git ignores them there too), only the
  // tracked file removed above.
  EXPECT_EQ(git_ok(p.worktree, {"status", "--porcelain"}), " D a/b/c/keep.txt\n");
}

TEST(CopyIntoWorktree, LeavesAFileAlreadyThereAsItIs) {
  Project p;
  write_file(p.worktree + "/.env", "KEY=mine\n");
  // An existing target is skipped without an error, and the rest of the list is still copied.
  copy_into_worktree(p.repo, p.worktree, {".env", ".env.local"});
  EXPECT_EQ(read_file(p.worktree + "/.env"), "KEY=mine\n");
  EXPECT_EQ(read_file(p.worktree + "/.env.local"), "LOCAL=1\n");
}

TEST(CopyIntoWorktree, RefusesUnsafePathsBeforeCopyingAnything) {
  Project p;
  // The paths that climb out with `..` name a file that `Project` really creates, so they are
  // refused for where they lead and not because nothing is there. `README.md/x` uses a regular
  // file as if it were a folder.
  const struct {
    const char* path;
    std::string error;
  } cases[] = {
      {"../elsewhere/.env", "Path is outside the project root"},
      {"/etc/hostname", "Path is outside the project root"},
      {"a/../../elsewhere/.env", "Path is outside the project root"},
      {"", "Invalid path"},
      {".", "Invalid path"},
      {"link.ignored", "Symbolic links are not followed: link.ignored"},
      {"linkdir.ignored/.env", "Symbolic links are not followed: linkdir.ignored/.env"},
      {"pipe.ignored", "Only regular files can be copied: pipe.ignored"},
      {"folder.ignored", "Only regular files can be copied: folder.ignored"},
      {"README.md/x", "Only regular files can be copied: README.md/x"},
      {"missing.env", "missing.env: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    // The good path comes first: nothing is copied when any path of the list is refused.
    EXPECT_EQ(error_of([&] {
                copy_into_worktree(p.repo, p.worktree, {".env", c.path});
              }),
              c.error)
        << c.path;
    EXPECT_FALSE(exists_no_follow(p.worktree + "/.env")) << c.path;
  }
}

TEST(CopyIntoWorktree, NeverWritesThroughALinkInTheWorktree) {
  Project p;
  TempDir outside;
  // With `config` replaced by a link to a folder outside, a plain write to `config/secrets.json`
  // would land in that folder.
  fs::remove_all(p.worktree + "/config");
  fs::create_directory_symlink(outside.path(), p.worktree + "/config");
  // The target does not exist, so a write that followed this link would create it and the final
  // emptiness check would fail.
  fs::create_symlink(outside / "target.env", p.worktree + "/.env.local");
  EXPECT_EQ(error_of([&] { copy_into_worktree(p.repo, p.worktree, {"config/secrets.json"}); }),
            "Symbolic links are not followed: config/secrets.json");
  // A link at the file's own place counts as a file already there: left alone, not followed.
  copy_into_worktree(p.repo, p.worktree, {".env.local"});
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(CopyIntoWorktree, TakesOnlyAnotherWorktreeOfTheRepository) {
  Project p;
  TempDir other;
  testing::TempRepo stranger;
  stranger.write("x", "x");
  stranger.commit_all();
  // Covers the main working folder itself, a plain folder, a path that does not exist, an
  // unrelated repository and a subfolder of the main working folder. All of them get the same
  // error.
  for (const std::string& target :
       {p.root, other.path(), p.dir / "nowhere", stranger.path(), p.root + "/config"}) {
    EXPECT_EQ(error_of([&] { copy_into_worktree(p.repo, target, {".env"}); }),
              "Not a worktree of this repository")
        << target;
  }
  EXPECT_FALSE(exists_no_follow(other / ".env"));
}

TEST(EnsureBranch, MakesAMissingBranchAtHeadOnlyOnce) {
  Project p;
  // Keeps the newline Git prints, as does the output it is compared with below.
  const std::string head = git_ok(p.root, {"rev-parse", "HEAD"});
  // The spaces around the name are trimmed before the branch is made, as the ref looked up next
  // shows. The result is true when a branch was created and false when it was already there.
  EXPECT_TRUE(ensure_branch(p.repo, "  agent/one  "));
  EXPECT_EQ(git_ok(p.root, {"rev-parse", "refs/heads/agent/one"}), head);
  EXPECT_FALSE(ensure_branch(p.repo, "agent/one"));
  EXPECT_FALSE(ensure_branch(p.repo, "main"));
}

TEST(EnsureBranch, LeavesABranchOfOneRemoteToTheWorktree) {
  Project p;
  // Adding a remote does not contact it, so the address may lead nowhere. The remote-tracking ref
  // is then written by hand in place of a fetch.
  git_ok(p.root, {"remote", "add", "origin", p.dir / "nowhere.git"});
  git_ok(p.root, {"update-ref", "refs/remotes/origin/shared/x", "HEAD"});
  EXPECT_FALSE(ensure_branch(p.repo, "shared/x"));
  EXPECT_EQ(error_of([&] { ensure_branch(p.repo, "origin/shared/x"); }),
            "origin/shared/x is a remote branch: type shared/x to work on it");
  // Uses `run_git_output` because this command is meant to fail: `git_ok` would record a test
  // failure.
  EXPECT_EQ(
      run_git_output(p.root, {"rev-parse", "--verify", "--quiet", "refs/heads/shared/x"}).success,
      false);
}

TEST(EnsureBranch, RefusesNamesThatAreNoBranchNames) {
  Project p;
  // "@" is refused here: Git would make a branch that "@" (HEAD) can never name.
  for (const char* name : {"", "  ", "-b", "--force", "a\tb", "@"}) {
    EXPECT_EQ(error_of([&] { ensure_branch(p.repo, name); }), "Invalid branch name") << name;
  }
  // Names Git refuses come back with Git's own text, and nothing is made.
  for (const char* name : {"HEAD", "a..b", "x*", "end."}) {
    const std::string error = error_of([&] { ensure_branch(p.repo, name); });
    EXPECT_NE(error, "(no error)") << name;
    EXPECT_NE(error.find("not a valid branch name"), std::string::npos) << name << ": " << error;
  }
  // Exactly the two branches `Project` starts with, so none of the refused names left one behind.
  EXPECT_EQ(git_ok(p.root, {"branch", "--format=%(refname:short)"}), "main\nwork\n");
}

}  // namespace
}  // namespace kelvra
