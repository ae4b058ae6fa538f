/*
 * Checks reading and replacing a file named by a path relative to a worktree root. Both calls
 * return 0 on success, an `errno` value, or one of two codes of their own for links on the way and
 * for things that are not regular files. The tests build real links, a pipe and folders, then
 * check the returned codes and that the files on disk are unchanged after a refusal. Counting
 * folder entries shows whether a temporary file was left behind.
 */
#include "git/worktree_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "storage/file_io.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using testing::TempDir;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The iterator leaves out "." and ".." but counts hidden files, so a leftover with a leading dot
// is noticed too.
std::size_t entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                std::filesystem::directory_iterator()));
}

TEST(WorktreeFile, ReadsAndReplacesARegularFileBelowTheRoot) {
  TempDir root;
  testing::write_file(root / "a/b/c.txt", "old\n");
  std::string text;
  EXPECT_EQ(read_worktree_file(root.path(), "a/b/c.txt", text, 100), 0);
  EXPECT_EQ(text, "old\n");
  // The text "old\n" has four bytes, one more than the limit of 3.
  EXPECT_EQ(read_worktree_file(root.path(), "a/b/c.txt", text, 3), EFBIG);
  EXPECT_EQ(replace_worktree_file(root.path(), "./a//b/c.txt", "new\n"), 0);
  EXPECT_EQ(read(root / "a/b/c.txt"), "new\n");
  EXPECT_EQ(entries(root / "a/b"), 1u);
}

TEST(WorktreeFile, NothingButARegularFileIsReadOrReplacedAndNoLinkIsFollowed) {
  TempDir root;
  TempDir outside;
  testing::write_file(outside / "target.txt", "outside\n");
  testing::write_file(root / "inside.txt", "inside\n");
  // The target lies inside the root and is a regular file, so the refusal is due to the link and
  // not to where it leads.
  ASSERT_EQ(::symlink("inside.txt", (root / "link").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "missing").c_str(), (root / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (root / "loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((root / "folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), (root / "linked").c_str()), 0);
  const struct {
    const char* rel;
    int code;
  } cases[] = {
      {"link", kNotRegularFile},        {"dangling", kNotRegularFile},
      {"loop", kNotRegularFile},        {"fifo", kNotRegularFile},
      {"folder", kNotRegularFile},      {"linked/target.txt", kThroughLink},
      {"linked/missing", kThroughLink}, {"missing.txt", ENOENT},
      {"inside.txt/x", ENOTDIR},
  };
  // "linked/missing" gives `kThroughLink` and not `ENOENT`: the link on the way decides before the
  // last name matters. With the pipe, a plain blocking open would hang here waiting for the other
  // end.
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(read_worktree_file(root.path(), c.rel, text, 100), c.code) << c.rel;
    EXPECT_EQ(replace_worktree_file(root.path(), c.rel, "written\n"), c.code) << c.rel;
  }
  EXPECT_EQ(read(root / "inside.txt"), "inside\n");
  EXPECT_EQ(read(outside / "target.txt"), "outside\n");
  EXPECT_FALSE(std::filesystem::exists(outside / "missing"));
  // The seven made above: `inside.txt`, three links to names, the pipe, the folder and the link to
  // the outside folder.
  EXPECT_EQ(entries(root.path()), 7u);
  EXPECT_EQ(worktree_file_error_text(kThroughLink), "The path goes through a symbolic link");
  EXPECT_EQ(worktree_file_error_text(kNotRegularFile), "Not a regular file");
}

TEST(WorktreeFile, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  // A file size limit makes the write fail as a full disk would, in a child process so
  // that nothing else here is limited.
  TempDir root;
  const std::string old_text(4000, 'o');
  testing::write_file(root / "c.txt", old_text);
  const pid_t pid = ::fork();
  // Writing past the limit raises `SIGXFSZ`, which ends a process by default. With the signal
  // ignored, the write returns `EFBIG` instead and the code under test can handle it.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The new text of 5000 bytes crosses the limit of 1000. The old file of 4000 bytes is already
    // on disk and is not affected by it.
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int err = replace_worktree_file(root.path(), "c.txt", std::string(5000, 'n'));
    ::_exit(err == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail with EFBIG";
  EXPECT_EQ(read(root / "c.txt"), old_text);
  // Just `c.txt`: the partly written new content was removed.
  EXPECT_EQ(entries(root.path()), 1u);
}

}  // namespace
}  // namespace kelvra
