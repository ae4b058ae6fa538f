/*
 * Checks how conflicted files are listed, read and settled, using real merges that stop on
 * purpose. ConflictRepo offers awkward file names seen from a subfolder project, and MergeRepo
 * builds a merge from a table of base, ours and theirs texts. A test then takes one side with
 * accept_version or writes its own text with resolve_conflict, and compares the disk, the index
 * and the list of remaining conflicts. Once no conflict is left, complete_operation can commit the
 * merge. Refused calls must leave files and index as they were.
 */
#include "git/git_conflicts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "common/errors.h"
#include "git/git_operation.h"
#include "git/temp_repo.h"
#include "support/bounded_wait.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using testing::git_ok;
using testing::TempDir;
using testing::TempRepo;

// Returns the file byte for byte. A file that cannot be opened gives an empty string, so a
// deletion has to be checked with exists and not with this.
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
  // By default Git quotes and escapes both the bytes of ü and the line break in the next name when
  // it prints paths, so a plain line reader would get neither name right.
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
    // The base commit lacks this path, so adding it with different texts on both branches gives a
    // conflict without a common ancestor.
    write("theirs only.txt", "incoming\n");
    commit_all("theirs");
    git({"switch", "-q", "main"});
    write(spaced, "ours\n");
    write(broken, "ours\n");
    write("theirs only.txt", "local\n");
    commit_all("ours");
    // The merge has to fail, or the tests would have no conflict to work on. EXPECT is used
    // because the ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_FALSE(run_git_output(path(), {"merge", "other"}).success);
  }
  // Opens the subfolder and not the root, so paths such as "theirs only.txt" show that names are
  // still counted from the repository root.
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
  // The merged text is the file as Git left it on disk, with the markers naming HEAD and the
  // merged branch.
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
  // The last path starts in a real folder but climbs two levels after going down one, so it ends
  // above the root.
  for (const std::string bad : {"../x", "/etc/passwd", "sub/../../x"}) {
    EXPECT_EQ(error_of([&] { file_stages(p, bad); }), "Path is outside the project root") << bad;
    EXPECT_EQ(error_of([&] { resolve_conflict(p, bad, "x"); }), "Path is outside the project root")
        << bad;
  }
  // The explicit length keeps the zero byte in the string; the bare literal would end after "a".
  EXPECT_EQ(error_of([&] { file_stages(p, std::string("a\0b", 3)); }), "Invalid path");
  EXPECT_EQ(error_of([&] { file_stages(p, "missing.txt"); }), "File is not conflicted");
  EXPECT_EQ(error_of([&] { file_stages(p, "sub/clean.txt"); }), "File is not conflicted");
  // These two bytes are not valid UTF-8. The file is still conflicted, so the call gets as far as
  // reading it. Searching at position 0 only tests how the message begins, not the cause that
  // follows.
  r.write(r.spaced, "\xFF\xFE");
  EXPECT_EQ(error_of([&] { file_stages(p, r.spaced); }).rfind("Failed to read file from disk: ", 0),
            0u);
}

TEST(Conflicts, AcceptResolveAndCommitCompleteTheMerge) {
  ConflictRepo r;
  const GitRepo p = r.project();
  // Stage 1 in Git's index is the common ancestor, which is no side to take. The count of 3 below
  // shows that the refusal settled nothing.
  EXPECT_EQ(error_of([&] { accept_version(p, r.spaced, 1); }),
            "Stage must be 2 (ours) or 3 (theirs)");
  EXPECT_EQ(conflicted_files(p).size(), 3u);

  // Git commits a merge only when no path is left unmerged, so all three files are settled before
  // complete_operation, one with theirs, one with ours and one with a new text.
  accept_version(p, r.spaced, 3);
  EXPECT_EQ(read(r / r.spaced), "theirs\n");
  accept_version(p, "theirs only.txt", 2);
  EXPECT_EQ(read(r / "theirs only.txt"), "local\n");
  resolve_conflict(p, r.broken, "both\n");
  EXPECT_EQ(read(r / r.broken), "both\n");
  EXPECT_TRUE(conflicted_files(p).empty());

  const OperationResult done = complete_operation(p);
  EXPECT_TRUE(done.success) << done.err;
  EXPECT_EQ(git_ok(r.path(), {"log", "-1", "--format=%s"}), "Merge branch 'other'\n");
  // Nothing left to commit: Git's own refusal is the result.
  EXPECT_FALSE(complete_operation(p).success);

  EXPECT_EQ(error_of([&] { accept_version(p, "sub/none.txt", 2); }), "File is not conflicted");
}

// The three versions of one file in a merge; nothing is a version without that file.
struct Versions {
  std::optional<std::string> base;
  std::optional<std::string> ours;
  std::optional<std::string> theirs;
};

// A repository whose merge of "other" into main stopped with `files` conflicted (and
// keep.txt committed unchanged on both sides).
struct MergeRepo : TempRepo {
  explicit MergeRepo(const std::map<std::string, Versions>& files) {
    write("keep.txt", "keep\n");
    for (const auto& [name, v] : files) {
      // A file without a base stays out of the first commit and first appears on the sides that
      // give it a text.
      if (v.base) write(name, *v.base);
    }
    commit_all("base");
    git({"switch", "-q", "-c", "other"});
    side(files, &Versions::theirs);
    git({"switch", "-q", "main"});
    side(files, &Versions::ours);
    EXPECT_FALSE(run_git_output(path(), {"merge", "other"}).success);
  }
  // Brings the work tree to one side's version of each file and commits it. The member pointer
  // picks the side, so one loop serves both branches. A side without a text removes the file,
  // which makes the commit a deletion.
  void side(const std::map<std::string, Versions>& files, std::optional<std::string> Versions::*v) {
    for (const auto& [name, versions] : files) {
      if (versions.*v) {
        write(name, *(versions.*v));
      } else {
        std::filesystem::remove(*this / name);
      }
    }
    commit_all();
  }
  GitRepo project() const { return open_git_repo(path()); }
  // Returned as a set, so tests compare which files are left without depending on their order.
  std::set<std::string> conflicted() const {
    const auto list = conflicted_files(project());
    return {list.begin(), list.end()};
  }
  std::string status() const { return git_ok(path(), {"status", "--porcelain"}); }
};

// The three texts differ, which forces a conflict, and each contains the file name, so text taken
// from the wrong file is noticed: "ab" gives "ab base", "ab ours" and "ab theirs".
Versions both_changed(const std::string& name) {
  return {name + " base\n", name + " ours\n", name + " theirs\n"};
}

TEST(Conflicts, PathsReachGitLiterallyAndMustNameAConflictedFile) {
  const std::vector<std::string> names = {"a*", "ab", "[ab].txt", "a.txt", "-u", "x.txt"};
  std::map<std::string, Versions> files;
  for (const auto& n : names) files[n] = both_changed(n);
  files["clean.txt"] = {"clean\n", "clean\n", "clean\n"};
  MergeRepo r(files);
  // An unstaged edit of a file that is not conflicted, and an untracked secret.
  r.write("clean.txt", "edited\n");
  r.write(".env.local", "SECRET=1\n");
  const std::set<std::string> all(names.begin(), names.end());
  ASSERT_EQ(r.conflicted(), all);
  // Taken after the edit and the untracked file, so the later comparison shows only what the
  // refused calls changed.
  const std::string status = r.status();
  const GitRepo p = r.project();

  // As Git patterns, "*", ":/" and ":(glob)**" would cover the whole tree and "a?" would match
  // "ab". Taken literally, none of them is a conflicted file. "." and the empty string do not name
  // a file at all and get their own error.
  const struct {
    std::string path;
    std::string error;
  } refused[] = {
      {".", "Invalid path"},
      {"", "Invalid path"},
      {"*", "File is not conflicted"},
      {"*.txt", "File is not conflicted"},
      {":/", "File is not conflicted"},
      {":(glob)**", "File is not conflicted"},
      {"a?", "File is not conflicted"},
      {"clean.txt", "File is not conflicted"},
      {".env.local", "File is not conflicted"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(error_of([&] { accept_version(p, c.path, 3); }), c.error) << c.path;
    EXPECT_EQ(error_of([&] { resolve_conflict(p, c.path, "x\n"); }), c.error) << c.path;
    EXPECT_EQ(error_of([&] { file_stages(p, c.path); }), c.error) << c.path;
  }
  // Nothing was staged, reverted or written.
  EXPECT_EQ(r.status(), status);
  // The status alone would not reveal a different edit, since clean.txt would still be listed as
  // modified.
  EXPECT_EQ(read(r / "clean.txt"), "edited\n");
  EXPECT_EQ(r.conflicted(), all);

  // Each name settles exactly its own file: "a*" is no pattern for "ab", "[ab].txt" none
  // for "a.txt", and "-u" is no option of add.
  const struct {
    std::string path;
    int stage;  // 0: resolve with a text
  } settle[] = {{"a*", 3}, {"[ab].txt", 2}, {"-u", 0}};
  // Starts with all six names and loses one per round. After "a*" is settled, the other five, "ab"
  // and "a.txt" among them, must still be conflicted.
  std::set<std::string> left = all;
  for (const auto& c : settle) {
    if (c.stage == 0) {
      resolve_conflict(p, c.path, "mine\n");
      EXPECT_EQ(read(r / c.path), "mine\n");
    } else {
      accept_version(p, c.path, c.stage);
      EXPECT_EQ(read(r / c.path), c.path + (c.stage == 2 ? " ours\n" : " theirs\n"));
    }
    left.erase(c.path);
    EXPECT_EQ(r.conflicted(), left) << c.path;
  }
  EXPECT_EQ(read(r / "clean.txt"), "edited\n");
  EXPECT_NE(r.status().find("?? .env.local"), std::string::npos) << r.status();
}

TEST(Conflicts, AFileNoLongerConflictedKeepsTheLaterWork) {
  // y.txt stays conflicted, so the merge is still open and the refusals below concern x.txt alone.
  MergeRepo r({{"x.txt", both_changed("x.txt")}, {"y.txt", both_changed("y.txt")}});
  const GitRepo p = r.project();
  // Resolving also stages the file, which drops its conflict entries from the index. Without them
  // the later calls have nothing to settle and must not overwrite the file.
  resolve_conflict(p, "x.txt", "first resolution\n");
  r.write("x.txt", "an hour of later work\n");
  EXPECT_EQ(error_of([&] { accept_version(p, "x.txt", 2); }), "File is not conflicted");
  EXPECT_EQ(error_of([&] { resolve_conflict(p, "x.txt", "old\n"); }), "File is not conflicted");
  EXPECT_EQ(read(r / "x.txt"), "an hour of later work\n");
}

TEST(Conflicts, AResolutionIsNeverWrittenThroughALinkOrIntoAnythingButARegularFile) {
  TempDir outside;
  testing::write_file(outside / "secret.txt", "outside\n");
  const struct {
    std::string what;
    std::string path;  // the conflicted path
    // Puts something else in place of the conflicted file. A failed ASSERT_EQ in here ends only
    // this function, not the test.
    std::function<void(const MergeRepo&)> replace;
    std::string error;
  } cases[] = {
      {"a link to another file of the repository", "c.txt",
       [](const MergeRepo& r) { ASSERT_EQ(::symlink("keep.txt", (r / "c.txt").c_str()), 0); },
       "Failed to write resolved file: Not a regular file"},
      {"a link to a missing file outside", "c.txt",
       [&](const MergeRepo& r) {
         // The target does not exist, so writing through the link would create new.txt outside the
         // repository.
         ASSERT_EQ(::symlink((outside / "new.txt").c_str(), (r / "c.txt").c_str()), 0);
       },
       "Failed to write resolved file: Not a regular file"},
      {"a link to a file outside", "c.txt",
       [&](const MergeRepo& r) {
         // Here the target exists, and the refusal comes from the path check, hence the message
         // without the write prefix.
         ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (r / "c.txt").c_str()), 0);
       },
       "Path is outside the project root"},
      {"a FIFO", "c.txt",
       [](const MergeRepo& r) { ASSERT_EQ(::mkfifo((r / "c.txt").c_str(), 0600), 0); },
       "Failed to write resolved file: Not a regular file"},
      {"a folder", "c.txt",
       [](const MergeRepo& r) { ASSERT_EQ(::mkdir((r / "c.txt").c_str(), 0700), 0); },
       "Failed to write resolved file: Not a regular file"},
      {"a folder replaced by a link to a folder outside", "sub/c.txt",
       [&](const MergeRepo& r) {
         // With "sub" turned into a link, "sub/c.txt" would land in the outside folder as c.txt,
         // although c.txt itself is no link.
         std::filesystem::remove_all(r / "sub");
         ASSERT_EQ(::symlink(outside.path().c_str(), (r / "sub").c_str()), 0);
       },
       "Failed to write resolved file: The path goes through a symbolic link"},
  };
  for (const auto& c : cases) {
    MergeRepo r({{c.path, both_changed(c.path)}});
    // Removes the file from disk only. The index keeps the conflict entries, so "File is not
    // conflicted" cannot be the reason for the refusal.
    std::filesystem::remove(r / c.path);
    c.replace(r);
    // Opening a FIFO can block until someone opens its other end, so the calls run on a thread of
    // their own.
    testing::BoundedThread attempt(c.what, [&] {
      EXPECT_EQ(error_of([&] { resolve_conflict(r.project(), c.path, "resolved\n"); }), c.error)
          << c.what;
      // Reading for the editor neither follows it nor waits on it.
      EXPECT_NE(error_of([&] { file_stages(r.project(), c.path); }), "(no error)") << c.what;
    });
    // The join comes before the checks because the thread works on the same files and uses this
    // round's variables by reference.
    attempt.join();
    // keep.txt is what the link in the first case points to; writing through it would leave
    // "resolved" here.
    EXPECT_EQ(read(r / "keep.txt"), "keep\n") << c.what;
    EXPECT_EQ(read(outside / "secret.txt"), "outside\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(outside / "new.txt")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(outside / "c.txt")) << c.what;
    EXPECT_EQ(r.conflicted(), std::set<std::string>{c.path}) << c.what;
  }
}

TEST(Conflicts, AResolutionReplacesTheFileWholeAndKeepsItsPermissions) {
  MergeRepo r({{"run.sh", both_changed("run.sh")}});
  // A newly created file would not normally be executable, so the mode has to be carried over to
  // the replacement.
  ASSERT_EQ(::chmod((r / "run.sh").c_str(), 0755), 0);
  // Counts the entries directly in the repository folder, before the call, by walking from the
  // first one to the end iterator.
  const auto before = std::distance(std::filesystem::directory_iterator(r.path()),
                                    std::filesystem::directory_iterator());
  resolve_conflict(r.project(), "run.sh", "#!/bin/sh\necho resolved\n");
  EXPECT_EQ(read(r / "run.sh"), "#!/bin/sh\necho resolved\n");
  struct stat st;
  ASSERT_EQ(::stat((r / "run.sh").c_str(), &st), 0);
  // st_mode also holds the file type; the mask keeps the permission bits, so 0100755 becomes 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.path()),
                          std::filesystem::directory_iterator()),
            before);
  EXPECT_TRUE(r.conflicted().empty());
}

TEST(Conflicts, StagesOfAFileAboveTheLimitAreRefusedButASideCanStillBeTaken) {
  // One byte over the limit is the smallest size that must be refused, and one oversized side is
  // enough.
  const std::string big(kConflictTextLimit + 1, 'x');
  MergeRepo r({{"big.txt", {"base\n", big, "theirs\n"}}});
  const GitRepo p = r.project();
  EXPECT_EQ(error_of([&] { file_stages(p, "big.txt"); }), kConflictTooLargeText);
  accept_version(p, "big.txt", 3);
  EXPECT_EQ(read(r / "big.txt"), "theirs\n");
}

TEST(Conflicts, TakingTheSideThatDeletedAFileDeletesIt) {
  const struct {
    const char* what;
    Versions versions;
    int stage;
    std::optional<std::string> left;  // the file afterwards; nothing when deleted
  } cases[] = {
      {"theirs deleted, take theirs", {"base\n", "ours\n", std::nullopt}, 3, std::nullopt},
      {"theirs deleted, take ours", {"base\n", "ours\n", std::nullopt}, 2, "ours\n"},
      {"ours deleted, take ours", {"base\n", std::nullopt, "theirs\n"}, 2, std::nullopt},
      {"ours deleted, take theirs", {"base\n", std::nullopt, "theirs\n"}, 3, "theirs\n"},
  };
  for (const auto& c : cases) {
    // The second conflict shows that settling m.txt leaves other files alone.
    MergeRepo r({{"m.txt", c.versions}, {"x.txt", both_changed("x.txt")}});
    const GitRepo p = r.project();
    ASSERT_EQ(r.conflicted(), (std::set<std::string>{"m.txt", "x.txt"})) << c.what;
    const ConflictStages s = file_stages(p, "m.txt");
    EXPECT_EQ(s.ours, c.versions.ours) << c.what;
    EXPECT_EQ(s.theirs, c.versions.theirs) << c.what;
    accept_version(p, "m.txt", c.stage);
    EXPECT_EQ(r.conflicted(), std::set<std::string>{"x.txt"}) << c.what;
    if (c.left) {
      EXPECT_EQ(read(r / "m.txt"), *c.left) << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(r / "m.txt")) << c.what;
    }
    // x.txt has to be settled as well, or Git would refuse to commit the merge.
    accept_version(p, "x.txt", 2);
    const OperationResult done = complete_operation(p);
    EXPECT_TRUE(done.success) << c.what << ": " << done.err;
    // ls-files prints the path only if the index has it, so a deletion must be recorded there and
    // not just made on disk.
    const bool tracked = !git_ok(r.path(), {"ls-files", "m.txt"}).empty();
    EXPECT_EQ(tracked, c.left.has_value()) << c.what;
  }
}

}  // namespace
}  // namespace kelvra
