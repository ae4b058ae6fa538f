/*
 * Creates real repositories, changes their files and compares what project_status reports with
 * written-out expectations. Results are often turned into a map by path, so those checks do not
 * depend on the order of the files. A second check runs git diff once per tracked file that is not
 * a rename and demands the same counts, plus totals that equal the sum over the files. The tests
 * go from ordinary changes and odd names through renames, subfolders and untracked files to
 * branches, folders without a repository, failures and the JSON form.
 */
#include "project/project_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "common/errors.h"
#include "common/text.h"
#include "git/temp_repo.h"
#include "process/process_runner.h"
#include "project/file_text.h"
#include "project/git_status_parse.h"
#include "support/error_of.h"

namespace kelvra {
namespace {

using testing::error_of;

using testing::TempDir;
using testing::TempRepo;

std::map<std::string, ProjectChangedFile> by_path(const ProjectStatus& s) {
  std::map<std::string, ProjectChangedFile> m;
  for (const auto& f : s.files) m[f.path] = f;
  return m;
}

// What one `git diff --numstat HEAD -- PATH` reports: first line, first two fields, 0 for
// a hyphen or when Git fails. The pathspec is taken literally so that a name holding glob
// characters names only itself.
LineCounts per_file_counts(const std::string& repo, const std::string& path) {
  const CapturedOutput out =
      run_git_output(repo, {"--literal-pathspecs", "diff", "--numstat", "HEAD", "--", path});
  // Without a commit HEAD names nothing and git fails, which gives the zeros expected in a
  // repository without commits.
  if (!out.success) return {};
  std::istringstream line(out.out.substr(0, out.out.find('\n')));
  std::string a, d;
  line >> a >> d;
  // parse_count turns the hyphen of a binary file, and the empty text of a path without a diff,
  // into 0.
  return {parse_count(a), parse_count(d)};
}

// Every tracked entry's counts equal the per-file command's (a rename's are its own, see
// below), and the totals add up.
void expect_counts_match_per_file_runs(const ProjectStatus& s) {
  std::uint32_t adds = 0, dels = 0;
  for (const auto& f : s.files) {
    adds += f.additions;
    dels += f.deletions;
    // git diff HEAD does not show untracked files, and with the new path alone it cannot pair a
    // rename, so it would count the whole text as added.
    if (f.is_untracked || f.old_path) continue;
    const LineCounts want = per_file_counts(*s.git_root, f.path);
    EXPECT_EQ(f.additions, want.additions) << f.path;
    EXPECT_EQ(f.deletions, want.deletions) << f.path;
  }
  EXPECT_EQ(s.additions, adds);
  EXPECT_EQ(s.deletions, dels);
}

// Git quotes or escapes several of these in its default output, and star*.txt doubles as a glob,
// so they show whether paths are passed and read exactly.
const char* const kOddNames[] = {
    "sp ace.txt",       "quo\"te.txt", "back\\slash.txt", "\xC3\xBCn\xC3\xAF.txt", "new\nline.txt",
    " lead trail .txt", "star*.txt",   "tab\there.txt",   "dir with space/f.txt",
};

TEST(ProjectStatus, ReportsEveryKindOfChangeWithExactPathsAndCounts) {
  TempRepo repo;
  repo.write("mod.txt", "1\n2\n3\n");
  repo.write("del.txt", "a\nb\nc\n");
  repo.write("old.txt", "1\n2\n3\n4\n5\n");
  repo.write("src.txt", "s1\ns2\ns3\ns4\ns5\ns6\n");
  // The length is given because the text starts with a NUL.
  repo.write("bin.dat", std::string("\0\1\2\3", 4));
  repo.write("mm.txt", "x\n");
  for (const char* name : kOddNames) repo.write(name, "one\n");
  repo.commit_all();

  repo.write("mod.txt", "1\nX\n3\n4\n");
  std::remove((repo / "del.txt").c_str());
  repo.git({"mv", "old.txt", "new.txt"});
  // Copies are reported when status looks for them; the copy gets no oldPath.
  repo.git({"config", "status.renames", "copies"});
  repo.write("copy.txt", "s1\ns2\ns3\ns4\ns5\ns6\n");
  // Git considers as copy origins files changed in the same diff, so src.txt must gain a line and
  // be staged for copy.txt to show as C.
  repo.write("src.txt", "s1\ns2\ns3\ns4\ns5\ns6\ns7\n");
  repo.git({"add", "copy.txt", "src.txt"});
  repo.write("bin.dat", std::string("\0\1\2\3\4", 5));
  repo.write("added.txt", "a\nb\n");
  repo.git({"add", "added.txt"});
  repo.write("mm.txt", "x\ny\n");
  repo.git({"add", "mm.txt"});
  // One line is staged and a further one is not, hence MM. Counting from HEAD to the work tree
  // gives 2 additions.
  repo.write("mm.txt", "x\ny\nz\n");
  for (const char* name : kOddNames) repo.write(name, "one\ntwo\n");
  repo.write("u3.txt", "a\nb\nc");  // no final line break
  repo.write("u2.txt", "a\r\nb\r\n");
  repo.write("u_empty.txt", "");
  // By default git status shows a wholly untracked folder as one entry; the file within it is
  // expected by name here.
  repo.write("newdir/deep/u.txt", "x\n");
  repo.write("new\nuntracked \\ \"q\".txt", "1\n2\n");

  const ProjectStatus s = project_status(repo.path());
  EXPECT_EQ(s.root_path, repo.path());
  EXPECT_EQ(s.git_root, repo.path());
  EXPECT_EQ(s.branch, "main");
  EXPECT_EQ(s.upstream, std::nullopt);
  auto files = by_path(s);

  struct Want {
    std::string path, status;
    std::optional<std::string> old_path;
    std::uint32_t adds, dels;
  };
  std::vector<Want> want = {
      {"mod.txt", "M", {}, 2, 1},
      {"del.txt", "D", {}, 0, 3},
      {"new.txt", "R", "old.txt", 0, 0},  // moved unchanged: no line changed
      {"copy.txt", "C", {}, 6, 0},
      {"src.txt", "M", {}, 1, 0},
      {"bin.dat", "M", {}, 0, 0},
      {"added.txt", "A", {}, 2, 0},
      {"mm.txt", "MM", {}, 2, 0},
      {"u3.txt", "??", {}, 3, 0},
      {"u2.txt", "??", {}, 2, 0},
      {"u_empty.txt", "??", {}, 0, 0},
      {"newdir/deep/u.txt", "??", {}, 1, 0},
      {"new\nuntracked \\ \"q\".txt", "??", {}, 2, 0},
  };
  for (const char* name : kOddNames) want.push_back({name, "M", {}, 1, 0});
  // With equal sizes and each wanted path found below, no unexpected path can be listed.
  EXPECT_EQ(files.size(), want.size());
  for (const auto& w : want) {
    // Checked before the lookup, since operator[] would insert a blank entry for a missing path.
    ASSERT_TRUE(files.count(w.path)) << "missing: " << w.path;
    const auto& f = files[w.path];
    EXPECT_EQ(f.status, w.status) << w.path;
    EXPECT_EQ(f.old_path, w.old_path) << w.path;
    EXPECT_EQ(f.additions, w.adds) << w.path;
    EXPECT_EQ(f.deletions, w.dels) << w.path;
    EXPECT_EQ(f.is_untracked, w.status == "??") << w.path;
  }
  expect_counts_match_per_file_runs(s);
}

// A renamed file counts the lines that changed from its old path's committed text to its
// current text, as its diff shows them, not its whole text as added.
TEST(ProjectStatus, ARenameCountsTheLinesThatChangedFromTheOldPath) {
  TempRepo repo;
  // Ten lines of its own for each file, so that Git pairs every rename with its origin.
  auto ten = [](const std::string& name) {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += name + " line " + std::to_string(i) + "\n";
    return text;
  };
  repo.write("same.txt", ten("same"));
  repo.write("edited.txt", ten("edited"));
  repo.write("rewritten.txt", ten("rewritten"));
  repo.write("sp ace \xC3\xBC.txt", ten("odd"));
  repo.write("sub/inner.txt", ten("inner"));
  repo.write("plain.txt", ten("plain"));
  repo.write("dir with space/keep.txt", "keep\n");
  repo.commit_all();
  repo.git({"mv", "same.txt", "same-moved.txt"});
  repo.git({"mv", "edited.txt", "edited-moved.txt"});
  std::string edited = ten("edited");
  edited.replace(edited.find("edited line 3"), 13, "edited line three");
  // Written after the staged move, so the index shows R and the work tree M, together RM.
  repo.write("edited-moved.txt", edited + "edited line 11\n");
  repo.git({"mv", "rewritten.txt", "rewritten-moved.txt"});
  repo.git({"mv", "sp ace \xC3\xBC.txt", "dir with space/n\xC3\xA9w.txt"});
  repo.git({"mv", "sub/inner.txt", "sub/inner-moved.txt"});
  // Staged as a rename, then replaced by unrelated text in the work tree: the diff pairs
  // nothing, so the new text is all added and the old text all deleted.
  repo.write("rewritten-moved.txt", "a\nb\nc\n");
  // Keeps the first of ten lines, so 9 are deleted.
  repo.write("plain.txt", "plain line 1\n");

  struct Want {
    std::string path, old_path, status;
    std::uint32_t adds, dels;
  };
  const Want want[] = {
      {"same-moved.txt", "same.txt", "R", 0, 0},
      {"edited-moved.txt", "edited.txt", "RM", 2, 1},
      {"rewritten-moved.txt", "rewritten.txt", "RM", 3, 10},
      {"dir with space/n\xC3\xA9w.txt", "sp ace \xC3\xBC.txt", "R", 0, 0},
      {"sub/inner-moved.txt", "sub/inner.txt", "R", 0, 0},
  };
  const ProjectStatus s = project_status(repo.path());
  auto files = by_path(s);
  for (const auto& w : want) {
    ASSERT_TRUE(files.count(w.path)) << "missing: " << w.path;
    const auto& f = files[w.path];
    EXPECT_EQ(f.old_path, w.old_path) << w.path;
    EXPECT_EQ(f.status, w.status) << w.path;
    EXPECT_EQ(f.additions, w.adds) << w.path;
    EXPECT_EQ(f.deletions, w.dels) << w.path;
  }
  EXPECT_EQ(files["plain.txt"].deletions, 9u);
  expect_counts_match_per_file_runs(s);

  // From a subfolder project the rename inside it counts the same.
  const ProjectStatus sub = project_status(repo / "sub");
  // Paths stay relative to the repository even when the project is a subfolder, hence the sub/
  // prefix.
  auto sub_files = by_path(sub);
  ASSERT_TRUE(sub_files.count("sub/inner-moved.txt"));
  EXPECT_EQ(sub_files["sub/inner-moved.txt"].additions, 0u);
  EXPECT_EQ(sub_files["sub/inner-moved.txt"].deletions, 0u);
}

TEST(ProjectStatus, SubfolderProjectListsOnlyItsChangesRelativeToTheRepository) {
  TempRepo repo;
  repo.write("top.txt", "1\n");
  repo.write("sub*/a.txt", "1\n");
  repo.write("subway/b.txt", "1\n");  // matched by "sub*" as a glob, not literally
  repo.commit_all();
  repo.write("top.txt", "2\n");
  repo.write("sub*/a.txt", "1\n2\n");
  repo.write("subway/b.txt", "2\n");
  repo.write("subway/u.txt", "2\n");
  repo.write("sub*/deeper/u.txt", "u\n");

  const ProjectStatus s = project_status(repo / "sub*");
  EXPECT_EQ(s.root_path, repo / "sub*");
  EXPECT_EQ(s.git_root, repo.path());
  // top.txt and the two changed files under subway stay out, and so do their lines: the total is 1
  // for a.txt and 1 for the untracked file.
  ASSERT_EQ(s.files.size(), 2u);
  EXPECT_EQ(s.files[0].path, "sub*/a.txt");
  EXPECT_EQ(s.files[0].additions, 1u);
  EXPECT_EQ(s.files[1].path, "sub*/deeper/u.txt");
  EXPECT_TRUE(s.files[1].is_untracked);
  EXPECT_EQ(s.additions, 2u);
}

TEST(ProjectStatus, RepositoryWithoutCommitsCountsStagedFilesAsZero) {
  TempRepo repo;
  repo.write("a.txt", "1\n2\n");
  repo.write("b.txt", "1\n");
  repo.git({"add", "a.txt", "b.txt"});
  repo.write("c.txt", "x\ny");
  const ProjectStatus s = project_status(repo.path());
  EXPECT_EQ(s.branch, "main");
  auto files = by_path(s);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files["a.txt"].status, "A");
  EXPECT_EQ(files["a.txt"].additions, 0u);
  EXPECT_EQ(files["b.txt"].additions, 0u);
  // An untracked file needs no commit to compare with: x and y are 2 lines, the last without a
  // line break.
  EXPECT_EQ(files["c.txt"].additions, 2u);
  EXPECT_EQ(s.additions, 2u);
  expect_counts_match_per_file_runs(s);
}

TEST(ProjectStatus, AFileGitCannotReadZeroesOnlyItsOwnCounts) {
  TempRepo repo;
  repo.write("a.txt", "1\n2\n");
  repo.write("b.txt", "x\n");
  repo.write("fifo", "was a file\n");
  repo.commit_all();
  repo.write("a.txt", "1\nX\nY\n");
  repo.write("b.txt", "x\ny\n");
  // Git cannot hash a FIFO, so one diff over all changes fails.
  std::remove((repo / "fifo").c_str());
  ASSERT_EQ(mkfifo((repo / "fifo").c_str(), 0644), 0);

  // The FIFO stays in the list with zeros, while a.txt still shows 2 and 1: X and Y are added and
  // 2 is removed.
  auto files = by_path(project_status(repo.path()));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files["a.txt"].additions, 2u);
  EXPECT_EQ(files["a.txt"].deletions, 1u);
  EXPECT_EQ(files["b.txt"].additions, 1u);
  EXPECT_EQ(files["fifo"].additions, 0u);
  EXPECT_EQ(files["fifo"].deletions, 0u);
}

TEST(ProjectStatus, UntrackedFilesCountAsGitCountsANewFile) {
  // Lies outside the repository, so that a link to it which was followed would show 3 lines rather
  // than 1.
  TempDir outside;
  testing::write_file(outside / "three.txt", "1\n2\n3\n");
  TempRepo repo;
  repo.write("tracked.txt", "t\n");
  repo.commit_all();
  std::string text_8000(kBinaryProbeBytes, 'x');
  // Every second byte becomes a line break, so 8000 bytes hold 4000 one-letter lines.
  for (std::size_t i = 1; i < text_8000.size(); i += 2) text_8000[i] = '\n';
  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;
    std::uint32_t adds;
  };
  const Case cases[] = {
      // A link is its target text, never the file it leads to.
      {"link_out",
       [&](const std::string& p) {
         ASSERT_EQ(symlink((outside / "three.txt").c_str(), p.c_str()), 0);
       },
       1},
      {"link_dangling",
       [](const std::string& p) { ASSERT_EQ(symlink("no/such\nfile", p.c_str()), 0); }, 2},
      // Binary: a NUL among the first 8000 bytes.
      {"nul_early",
       [](const std::string& p) { testing::write_file(p, std::string("a\0b\n\n", 5)); }, 0},
      {"nul_at_7999",
       [](const std::string& p) {
         // The NUL is at index 7999, the last byte examined, so the file is still binary and
         // counts 0.
         testing::write_file(p, std::string(kBinaryProbeBytes - 1, '\n') + std::string(1, '\0'));
       },
       0},
      {"nul_at_8000",
       [](const std::string& p) {
         // Here the NUL is one byte past the examined part. The 8000 line breaks and the final one
         // give 8001 lines.
         testing::write_file(p, std::string(kBinaryProbeBytes, '\n') + std::string("\0\n", 2));
       },
       static_cast<std::uint32_t>(kBinaryProbeBytes + 1)},
      // Text up to the limit is read and counted (the zeros past the first 8000 bytes
      // form one last line); one byte more and the file is not read at all.
      {"at_limit",
       [&](const std::string& p) {
         testing::write_file(p, text_8000);
         // resize_file fills the new space with zero bytes, giving 4000 lines plus 1.
         std::filesystem::resize_file(p, kPreviewLimit);
       },
       static_cast<std::uint32_t>(kBinaryProbeBytes / 2 + 1)},
      {"over_limit",
       [&](const std::string& p) {
         testing::write_file(p, text_8000);
         std::filesystem::resize_file(p, kPreviewLimit + 1);
       },
       0},
  };
  // A failed ASSERT in a lambda leaves just that lambda; a missing file is then caught by the loop
  // below.
  for (const auto& c : cases) c.make(repo / c.name);

  auto files = by_path(project_status(repo.path()));
  for (const auto& c : cases) {
    ASSERT_TRUE(files.count(c.name)) << "missing: " << c.name;
    EXPECT_TRUE(files[c.name].is_untracked) << c.name;
    EXPECT_EQ(files[c.name].additions, c.adds) << c.name;
    EXPECT_EQ(files[c.name].deletions, 0u) << c.name;
  }
}

TEST(ProjectStatus, BranchIsTheShortHashOnADetachedHead) {
  TempRepo repo;
  repo.write("a.txt", "1\n");
  repo.commit_all();
  repo.write("a.txt", "2\n");
  repo.commit_all();
  // HEAD~1 needs the second commit made above. Without a branch there is also no upstream.
  repo.git({"checkout", "-q", "--detach", "HEAD~1"});
  const ProjectStatus s = project_status(repo.path());
  std::string hash = testing::git_ok(repo.path(), {"rev-parse", "--short", "HEAD"});
  // Drops the line break git prints after the hash.
  hash.pop_back();
  EXPECT_EQ(s.branch, hash);
  EXPECT_EQ(s.upstream, std::nullopt);
  EXPECT_TRUE(s.files.empty());
}

TEST(ProjectStatus, UpstreamOfATrackingBranch) {
  TempDir remote;
  testing::git_ok(remote.path(), {"init", "-q", "--bare", "-b", "main"});
  TempRepo repo;
  repo.write("a.txt", "1\n");
  repo.commit_all();
  repo.git({"remote", "add", "origin", remote.path()});
  // The -u option records origin/main as the upstream of main; a plain push would leave it unset
  // by default.
  repo.git({"push", "-q", "-u", "origin", "main"});
  const ProjectStatus s = project_status(repo.path());
  EXPECT_EQ(s.branch, "main");
  EXPECT_EQ(s.upstream, "origin/main");
}

TEST(ProjectStatus, FolderOutsideARepositoryIsAnEmptyStatus) {
  TempDir dir;
  // Git also searches parent folders, so this holds as long as the temporary folder does not lie
  // inside a repository.
  EXPECT_EQ(Json(project_status(dir.path())).dump(),
            R"({"rootPath":")" + dir.path() +
                R"(","gitRoot":null,"isGitRepo":false,"branch":null,"upstream":null,)"
                R"("files":[],"additions":0,"deletions":0})");
}

TEST(ProjectStatus, ErrorsForBadPathsAndAFailingStatus) {
  TempDir dir;
  testing::write_file(dir / "f.txt", "");
  EXPECT_EQ(error_of([&] { project_status(dir / "missing"); }),
            "No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { project_status(dir / "f.txt"); }), "Project path is not a directory");

  TempRepo repo;
  repo.write("a.txt", "1\n");
  repo.commit_all();
  // The repository is still found, but status cannot read its index, so this reaches the failure
  // of the status command rather than the empty result for a plain folder.
  testing::write_file(repo / ".git/index", "garbage that is not an index");
  const std::string err = error_of([&] { project_status(repo.path()); });
  EXPECT_EQ(err.rfind("fatal: ", 0), 0u) << err;
  // The error text is git's own error output without the surrounding white space.
  EXPECT_EQ(err, trim_unicode(run_git_output(repo.path(), {"status"}).err));
}

TEST(ProjectStatus, RecordJsonKeepsKeyOrderAndReplacesInvalidUtf8) {
  TempRepo repo;
  // 0xE9 followed by a dot is not valid UTF-8. JSON text must be, so the byte comes out as U+FFFD,
  // the bytes EF BF BD.
  repo.write("caf\xE9.txt", "1\n");  // a Latin-1 name
  const Json j = project_status(repo.path());
  // Collected in iteration order, so a change in key order fails the comparison.
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"rootPath", "gitRoot", "isGitRepo", "branch",
                                            "upstream", "files", "additions", "deletions"}));
  ASSERT_EQ(j["files"].size(), 1u);
  EXPECT_EQ(j["files"][0].dump(),
            "{\"path\":\"caf\xEF\xBF\xBD.txt\",\"oldPath\":null,\"status\":\"??\","
            "\"additions\":1,\"deletions\":0,\"isUntracked\":true}");
}

}  // namespace
}  // namespace kelvra
