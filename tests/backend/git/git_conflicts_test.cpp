#include "git/git_conflicts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "git/temp_repo.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using testing::git_ok;
using testing::TempRepo;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A merge stopped with conflicts in "sub/two words ü.txt" and "sub/line\nbreak.txt" (both
// changed on both sides), "theirs only.txt" (added on the incoming side only, also added
// here) and a clean "sub/clean.txt". The project folder is the subfolder "sub".
struct ConflictRepo : TempRepo {
  const std::string spaced = "sub/two words \xC3\xBC.txt";
  const std::string broken = "sub/line\nbreak.txt";
  ConflictRepo() {
    write(spaced, "base\n");
    write(broken, "base\n");
    write("sub/clean.txt", "clean\n");
    commit_all("base");
    git({"switch", "-q", "-c", "other"});
    write(spaced, "theirs\n");
    write(broken, "theirs\n");
    write("theirs only.txt", "incoming\n");
    commit_all("theirs");
    git({"switch", "-q", "main"});
    write(spaced, "ours\n");
    write(broken, "ours\n");
    write("theirs only.txt", "local\n");
    commit_all("ours");
    EXPECT_FALSE(run_git_output(path(), {"merge", "other"}).success);
  }
  GitRepo project() const { return open_git_repo(*this / "sub"); }
};

TEST(Conflicts, ListsExactPathsRelativeToTheRepositoryRoot) {
  ConflictRepo r;
  EXPECT_EQ(conflicted_files(r.project()),
            (std::vector<std::string>{r.broken, r.spaced, "theirs only.txt"}));
}

TEST(Conflicts, StagesOfAFileInASubfolderProject) {
  ConflictRepo r;
  const ConflictStages s = file_stages(r.project(), r.spaced);
  EXPECT_EQ(s.base, "base\n");
  EXPECT_EQ(s.ours, "ours\n");
  EXPECT_EQ(s.theirs, "theirs\n");
  EXPECT_NE(s.merged.find("<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> other\n"),
            std::string::npos);
  // Added on both sides: no common ancestor.
  const ConflictStages added = file_stages(r.project(), "theirs only.txt");
  EXPECT_EQ(added.base, std::nullopt);
  EXPECT_EQ(added.theirs, "incoming\n");
}

TEST(Conflicts, RefusesPathsOutsideTheRepository) {
  ConflictRepo r;
  const GitRepo p = r.project();
  for (const std::string bad : {"../x", "/etc/passwd", "sub/../../x"}) {
    EXPECT_EQ(error_of([&] { file_stages(p, bad); }), "Path is outside the project root") << bad;
    EXPECT_EQ(error_of([&] { resolve_conflict(p, bad, "x"); }), "Path is outside the project root")
        << bad;
  }
  EXPECT_EQ(error_of([&] { file_stages(p, std::string("a\0b", 3)); }), "Invalid path");
  EXPECT_EQ(error_of([&] {
              file_stages(p, "missing.txt");
            }).rfind("Failed to read file from disk: No such file or directory", 0),
            0u);
  r.write("bad.txt", "\xFF\xFE");
  EXPECT_EQ(
      error_of([&] { file_stages(p, "bad.txt"); }).rfind("Failed to read file from disk: ", 0), 0u);
}

TEST(Conflicts, AcceptResolveAndCommitCompleteTheMerge) {
  ConflictRepo r;
  const GitRepo p = r.project();
  EXPECT_EQ(error_of([&] { accept_version(p, r.spaced, 1); }),
            "Stage must be 2 (ours) or 3 (theirs)");
  EXPECT_EQ(conflicted_files(p).size(), 3u);

  accept_version(p, r.spaced, 3);
  EXPECT_EQ(read(r / r.spaced), "theirs\n");
  accept_version(p, "theirs only.txt", 2);
  EXPECT_EQ(read(r / "theirs only.txt"), "local\n");
  resolve_conflict(p, r.broken, "both\n");
  EXPECT_EQ(read(r / r.broken), "both\n");
  EXPECT_TRUE(conflicted_files(p).empty());

  const OperationResult done = commit_merge(p);
  EXPECT_TRUE(done.success) << done.err;
  EXPECT_EQ(git_ok(r.path(), {"log", "-1", "--format=%s"}), "Merge branch 'other'\n");
  // Nothing left to commit: Git's own refusal is the result.
  EXPECT_FALSE(commit_merge(p).success);

  EXPECT_EQ(error_of([&] {
              accept_version(p, "sub/none.txt", 2);
            }).rfind("Failed to checkout version: ", 0),
            0u);
}

}  // namespace
}  // namespace kelvra
