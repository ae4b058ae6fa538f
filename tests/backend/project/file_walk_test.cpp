/*
 * Builds throwaway folders on disk, runs the tree and snapshot walks over them, and compares the
 * results with lists written out by hand. Both walks run over the same mixed folder, so the two
 * expectations show what one lists and the other leaves out. Further tests cover the size limits,
 * a folder that cannot be read, and a shortage of file descriptors. The helpers use POSIX calls,
 * and the descriptor test reads /proc.
 */
#include "project/file_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "common/errors.h"
#include "git/temp_repo.h"

namespace kelvra {
namespace {

using testing::TempDir;
using testing::write_file;

// Creates `count` empty files named PREFIX00000... in `dir` quickly.
void make_files(const std::string& dir, const std::string& prefix, int count) {
  std::filesystem::create_directories(dir);
  char name[32];
  for (int i = 0; i < count; ++i) {
    // Zero padding makes byte order agree with numeric order, so a test can compute which name
    // stands at a given index, as with f03998 below.
    std::snprintf(name, sizeof name, "%05d", i);
    const int fd = open((dir + "/" + prefix + name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Closed at once, since thousands of open descriptors would hit the process limit.
    close(fd);
  }
}

void set_mtime(const std::string& path, time_t sec, long nsec) {
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A folder with every kind of entry the walks treat specially.
void make_mixed_folder(const TempDir& dir) {
  write_file(dir / "b.txt", "bb");
  write_file(dir / "A.txt", "a");
  write_file(dir / "_under", "");
  write_file(dir / "\xC3\xA9.txt", "e");
  write_file(dir / "a\\b.txt", "bs");  // a backslash is part of the name
  write_file(dir / "build", "a file named like a skipped folder");
  write_file(dir / ".DS_Store", "x");
  write_file(dir / "zdir/inner.txt", "123");
  write_file(dir / "zdir/.DS_Store", "x");
  write_file(dir / "Adir/x", "");
  std::filesystem::create_directories(dir / ".DS_Store.d");
  // The root already holds a regular file called build, so the skipped folder of that name sits
  // inside build.d. The tree must then list build.d but nothing beneath it.
  for (const char* skipped :
       {".git", "node_modules", "target", "dist", "build.d/build", ".next", "out", ".turbo"}) {
    write_file(dir / (std::string(skipped) + "/hidden.txt"), "h");
  }
  ASSERT_EQ(symlink("zdir", (dir / "link_dir").c_str()), 0);
  ASSERT_EQ(symlink("b.txt", (dir / "link_file").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
}

TEST(FileTree, DirectoriesFirstThenByteOrderDepthFirstWithoutFollowingLinks) {
  TempDir dir;
  make_mixed_folder(dir);
  const auto tree = collect_file_tree(dir.path());
  struct Want {
    std::string path;
    bool is_dir;
    std::optional<std::uint64_t> size;
  };
  const std::vector<Want> want = {
      {".DS_Store.d", true, {}},  // only a regular file of that name is left out
      {"Adir", true, {}},
      {"Adir/x", false, 0},
      {"build.d", true, {}},
      {"zdir", true, {}},
      {"zdir/inner.txt", false, 3},
      {"A.txt", false, 1},
      {"_under", false, 0},
      {"a\\b.txt", false, 2},
      {"b.txt", false, 2},
      {"build", false, 34},
      {"fifo", false, {}},
      {"link_dir", false, {}},  // listed, not entered
      {"link_file", false, {}},
      {"\xC3\xA9.txt", false, 1},  // bytes above 0x7F sort after ASCII
  };
  ASSERT_EQ(tree.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(tree[i].path, want[i].path) << i;
    EXPECT_EQ(tree[i].is_dir, want[i].is_dir) << want[i].path;
    EXPECT_EQ(tree[i].size, want[i].size) << want[i].path;
  }
  // Size is 0 for an empty file but null for a directory, so the two stay distinct in JSON.
  EXPECT_EQ(Json(tree[2]).dump(), R"({"path":"Adir/x","isDir":false,"size":0})");
  EXPECT_EQ(Json(tree[0]).dump(), R"({"path":".DS_Store.d","isDir":true,"size":null})");
}

// The folder holds 12001 entries: zdir, its 6000 files and 6000 files beside it.
TEST(FileTree, StopsAtTenThousandEntriesDirectoriesFirst) {
  TempDir dir;
  make_files(dir.path(), "f", 6000);
  make_files(dir / "zdir", "g", 6000);
  const auto tree = collect_file_tree(dir.path());
  ASSERT_EQ(tree.size(), kTreeLimit);
  EXPECT_EQ(tree[0].path, "zdir");
  EXPECT_EQ(tree[1].path, "zdir/g00000");
  EXPECT_EQ(tree[6000].path, "zdir/g05999");
  EXPECT_EQ(tree[6001].path, "f00000");
  // The folder and its contents take 6001 places, which leaves 3999 of the 10000 for the root's
  // files, f00000 to f03998.
  EXPECT_EQ(tree.back().path, "f03998");
}

TEST(FileSnapshot, RegularFilesOnlyWithSizeAndModificationTime) {
  TempDir dir;
  make_mixed_folder(dir);
  // The nanoseconds are cut to whole milliseconds: 123456789 ns gives the 123 at the end of
  // 1700000000123.
  set_mtime(dir / "b.txt", 1700000000, 123456789);
  // A time before 1970 is negative in seconds and is expected to come out as 0.
  set_mtime(dir / "A.txt", -86400, 0);  // 1969-12-31
  const auto snapshot = collect_file_snapshot(dir.path());
  std::map<std::string, ProjectFileSnapshotEntry> got;
  for (const auto& e : snapshot) got[e.path] = e;
  const std::set<std::string> want = {"b.txt",    "A.txt", "_under",         "\xC3\xA9.txt",
                                      "a\\b.txt", "build", "zdir/inner.txt", "Adir/x"};
  std::set<std::string> paths;
  for (const auto& [p, e] : got) paths.insert(p);
  EXPECT_EQ(paths, want);
  // The map would merge duplicate paths, so the raw count is checked too.
  EXPECT_EQ(snapshot.size(), want.size());
  EXPECT_EQ(got["b.txt"].modified_ms, 1700000000123u);
  EXPECT_EQ(got["b.txt"].size, 2u);
  EXPECT_EQ(got["A.txt"].modified_ms, 0u);
  EXPECT_EQ(Json(got["b.txt"]).dump(), R"({"path":"b.txt","size":2,"modifiedMs":1700000000123})");
}

TEST(FileSnapshot, StopsAtTwentyThousandFilesInDirectoryOrder) {
  TempDir dir;
  // Together 20100 files, a hundred more than the limit in the test's name.
  make_files(dir / "one", "a", 10050);
  make_files(dir / "two", "b", 10050);
  const auto snapshot = collect_file_snapshot(dir.path());
  EXPECT_EQ(snapshot.size(), kSnapshotLimit);
  // Depth first: all of one folder's files come together.
  const std::string first_dir = snapshot.front().path.substr(0, 3);
  // Either folder may come first; the test takes whichever name, one or two, heads the result.
  for (std::size_t i = 0; i < 10050; ++i) EXPECT_EQ(snapshot[i].path.substr(0, 3), first_dir);
}

TEST(FileWalks, UnreadableFolderEndsTheWalkWithTheSystemsText) {
  TempDir dir;
  write_file(dir / "locked/x", "");
  write_file(dir / "open/y", "");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // With the root and open accessible to other users, locked is the sole obstacle. Permission bits
  // do not stop root, hence the without_root calls below.
  ASSERT_EQ(chmod((dir / "open").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  auto outcome = [](const std::function<void()>& walk) {
    try {
      walk();
      return std::string("(no error)");
    } catch (const CommandError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(testing::without_root([&] { return outcome([&] { collect_file_tree(dir.path()); }); }),
            "Permission denied (os error 13)");
  EXPECT_EQ(
      testing::without_root([&] { return outcome([&] { collect_file_snapshot(dir.path()); }); }),
      "Permission denied (os error 13)");
}

// Lowers this process's descriptor limit to `spare` more than are open now, for one scope.
class FewDescriptors {
 public:
  explicit FewDescriptors(rlim_t spare) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlim_t open = 0;
    // Linux lists a process's open descriptors here; the count includes the one this listing
    // holds.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
      (void)e;
      ++open;
    }
    rlimit low = saved_;
    // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise the
    // soft one back without privileges.
    low.rlim_cur = open + spare;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  ~FewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  rlimit saved_{};
};

TEST(FileWalks, ADeepTreeNeedsNoDescriptorPerLevel) {
  // 100 nested folders with a branch halfway down, walked with 16 descriptors to spare.
  TempDir dir;
  std::string deep = "d";
  for (int level = 2; level <= 100; ++level) deep += "/d";
  const std::string half = deep.substr(0, 2 * 50 - 1);
  write_file(dir / (deep + "/leaf.txt"), "x");
  write_file(dir / (half + "/e/mid.txt"), "y");
  write_file(dir / "after.txt", "z");

  std::vector<ProjectFileEntry> tree;
  std::vector<ProjectFileSnapshotEntry> snapshot;
  std::string error;
  {
    // The limit holds for the walks alone; results and error text are kept outside this scope and
    // checked once it is lifted.
    FewDescriptors few(16);
    try {
      tree = collect_file_tree(dir.path());
      snapshot = collect_file_snapshot(dir.path());
    } catch (const CommandError& e) {
      error = e.what();
    }
  }
  EXPECT_EQ(error, "");
  // 100 nested folders, leaf.txt, e, mid.txt and after.txt make 104; index 99 is thus the deepest
  // folder.
  ASSERT_EQ(tree.size(), 104u);
  EXPECT_EQ(tree[99].path, deep);
  EXPECT_EQ(tree[100].path, deep + "/leaf.txt");
  // Back up fifty levels to the branch, then to the root.
  EXPECT_EQ(tree[101].path, half + "/e");
  EXPECT_EQ(tree[102].path, half + "/e/mid.txt");
  EXPECT_EQ(tree[103].path, "after.txt");
  std::set<std::string> files;
  for (const auto& e : snapshot) files.insert(e.path);
  EXPECT_EQ(files, (std::set<std::string>{deep + "/leaf.txt", half + "/e/mid.txt", "after.txt"}));
}

TEST(ShouldSkipDir, ExactCaseSensitiveNames) {
  for (const char* n :
       {".git", "node_modules", "target", "dist", "build", ".next", "out", ".turbo"})
    EXPECT_TRUE(should_skip_dir(n)) << n;
  // These differ by case, by a longer or shorter name, or by being empty, so a prefix or
  // case-blind match would fail here.
  for (const char* n : {"Build", "dist2", "outs", ".github", "", "git"})
    EXPECT_FALSE(should_skip_dir(n)) << n;
}

}  // namespace
}  // namespace kelvra
