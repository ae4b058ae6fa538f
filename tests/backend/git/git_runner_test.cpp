/*
 * Checks how Git's output and failures become text, results or errors, using real repositories in
 * temporary directories. The functions differ in how they fail: git_text yields nothing,
 * git_command_text raises an error, and run_git_operation returns Git's own failure as a result
 * but raises an error for a directory that is missing or outside a repository. Messages are
 * compared word for word, including those from Git and the system.
 */
#include "git/git_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/errors.h"
#include "git/temp_repo.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using testing::TempDir;
using testing::TempRepo;

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(GitText, YieldsTrimmedOutputOrNothing) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  EXPECT_EQ(git_text(repo.path(), {"log", "-1", "--format=  %s  "}), "first");
  // Only white space (including a non-breaking space) counts as nothing.
  EXPECT_EQ(git_text(repo.path(), {"log", "-1", "--format=%x20%x09\xC2\xA0"}), std::nullopt);
  // With -q and --verify, Git fails on an unknown name without printing anything.
  EXPECT_EQ(git_text(repo.path(), {"rev-parse", "--verify", "-q", "refs/heads/nope"}),
            std::nullopt);
  EXPECT_EQ(git_text(repo / "missing", {"status"}), std::nullopt);
}

TEST(GitCommandText, ReportsStandardErrorOrTheFallback) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  EXPECT_EQ(git_command_text(repo.path(), {"log", "-1", "--format=%s%n%n"}, "x"), "first");
  // Success with blank output gives an empty text, not the fallback, whereas git_text treats such
  // output as nothing.
  EXPECT_EQ(git_command_text(repo.path(), {"log", "-1", "--format=%x20"}, "x"), "");
  // Fails without a word on standard error.
  EXPECT_EQ(error_of([&] {
              git_command_text(repo.path(), {"rev-parse", "--verify", "-q", "nope"},
                               "Failed to list branches");
            }),
            "Failed to list branches");
  // The "--" makes Git read the name as a revision only. Without it, Git would also consider a
  // file of that name and word its message differently.
  EXPECT_EQ(error_of([&] {
              git_command_text(repo.path(), {"log", "no-such-branch", "--"}, "fallback");
            }),
            "fatal: bad revision 'no-such-branch'");
  EXPECT_EQ(error_of([&] { git_command_text(repo / "missing", {"log"}, "fallback"); }),
            "No such file or directory (os error 2)");
}

TEST(NormalizeRoot, ResolvesLinksAndRejectsFilesAndMissingPaths) {
  TempDir dir;
  testing::write_file(dir / "real/sub/f.txt", "x");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  // The result is the link's target, so one directory reached by two paths gets one root.
  EXPECT_EQ(normalize_root(dir / "link"), dir / "real");
  EXPECT_EQ(normalize_root(dir / "real/sub/../sub/."), dir / "real/sub");
  EXPECT_EQ(error_of([&] { normalize_root(dir / "real/sub/f.txt"); }),
            "Project path is not a directory");
  EXPECT_EQ(error_of([&] { normalize_root(dir / "missing"); }),
            "No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { normalize_root(""); }), "No such file or directory (os error 2)");
}

TEST(FindGitRoot, GivesTheCanonicalWorkTreeRoot) {
  TempRepo repo;
  testing::write_file(repo / "deep/er/x", "");
  TempDir outside;
  ASSERT_EQ(symlink((repo / "deep").c_str(), (outside / "link").c_str()), 0);
  EXPECT_EQ(find_git_root(repo / "deep/er"), repo.path());
  // The link lies outside the repository but leads to a folder inside it; the place it resolves to
  // decides.
  EXPECT_EQ(find_git_root(outside / "link"), repo.path());
  EXPECT_EQ(find_git_root(outside.path()), std::nullopt);
  EXPECT_EQ(find_git_root(repo / ".git"), std::nullopt);  // inside .git is not a work tree
  EXPECT_EQ(find_git_root(repo / "missing"), std::nullopt);
}

TEST(OperationResult, DecodesTrimsAndKeepsKeyOrder) {
  CapturedOutput captured;
  captured.success = false;
  // The byte E9 is not valid UTF-8 on its own and becomes one replacement character, while C2 A0
  // is valid and is trimmed as white space.
  captured.out = "\n caf\xE9 \xC2\xA0";  // Latin-1 byte, trailing non-breaking space
  captured.err = "  error: nope\n";
  const OperationResult r = operation_result_from_output(captured);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.out, "caf" + kReplacement);
  EXPECT_EQ(r.err, "error: nope");
  // Sorted keys would put "stderr" first, so this comparison also fixes the order success, stdout,
  // stderr.
  EXPECT_EQ(Json(r).dump(),
            R"({"success":false,"stdout":"caf)" + kReplacement + R"(","stderr":"error: nope"})");
}

TEST(RunGitOperation, RunsInTheResolvedProjectDirectory) {
  TempRepo repo;
  repo.write("sub/a.txt", "a\n");
  repo.commit_all();
  TempDir other;
  ASSERT_EQ(symlink((repo / "sub").c_str(), (other / "link").c_str()), 0);

  // --show-prefix prints the path from the work tree's root to the current directory, so "sub/"
  // shows that Git ran in the link's target and not at the root.
  const OperationResult ok = run_git_operation(other / "link", {"rev-parse", "--show-prefix"});
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.out, "sub/");

  const OperationResult failed = run_git_operation(repo.path(), {"checkout", "no-such-branch"});
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.err, "error: pathspec 'no-such-branch' did not match any file(s) known to git");

  // Here no Git failure is returned: a directory outside any repository is reported as an error.
  EXPECT_EQ(error_of([&] { run_git_operation(other.path(), {"status"}); }),
            "Project is not a git repository");
  EXPECT_EQ(error_of([&] { run_git_operation(other / "missing", {"status"}); }),
            "No such file or directory (os error 2)");
}

TEST(GitOutput, InvalidUtf8BecomesReplacementCharacters) {
  TempRepo repo;
  repo.write("caf\xE9.txt", "latin-1 name\n");
  repo.commit_all();
  // With quotePath off, Git prints the raw E9 byte instead of a quoted "caf\351.txt", so the
  // decoding here has an invalid byte to replace.
  EXPECT_EQ(git_text(repo.path(), {"-c", "core.quotePath=false", "ls-files"}),
            "caf" + kReplacement + ".txt");
  const OperationResult r =
      run_git_operation(repo.path(), {"-c", "core.quotePath=false", "ls-files"});
  EXPECT_EQ(r.out, "caf" + kReplacement + ".txt");
}

}  // namespace
}  // namespace kelvra
