/*
 * Checks the two ways a project's files are read: read_project_file returns one file's current
 * text, and project_file_pair puts the last committed text beside the one in the work tree. The
 * tests build real folders and Git repositories and turn each call into a string, so that tables
 * can list texts and errors alike. The first takes paths relative to the project folder, the
 * second relative to the repository root, even when the project is a subfolder. Both refuse paths
 * that lead outside, refuse texts above kPreviewLimit and replace malformed UTF-8 with U+FFFD.
 */
#include "project/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/errors.h"
#include "git/temp_repo.h"
#include "project/file_text.h"

namespace kelvra {
namespace {

using testing::TempDir;
using testing::TempRepo;
using testing::write_file;

const std::string kOutside = "Path is outside the project root";

// The prefix keeps a file whose text happens to read like an error apart from a real one.
// Exceptions other than CommandError are not caught and fail the test.
std::string outcome(const std::function<std::string()>& f) {
  try {
    return "ok:" + f();
  } catch (const CommandError& e) {
    return std::string("error:") + e.what();
  }
}

// Growing an empty file leaves a hole that reads as NUL bytes, so files around the preview limit
// can be made without writing their content.
void make_sparse(const std::string& path, std::uint64_t size) {
  write_file(path, "");
  std::filesystem::resize_file(path, size);
}

// A ".." component or an absolute path is refused even when it would lead back inside, as
// "sub/../a.txt" does. Links are judged by where they end: link_in is read and link_out is
// refused.
TEST(ReadProjectFile, ReadsInsideTheProjectAndRefusesEverythingElse) {
  TempDir outside;
  write_file(outside / "secret.txt", "secret");
  TempDir dir;
  write_file(dir / "a.txt", "hello\n");
  write_file(dir / "sub/b.txt", "b");
  write_file(dir / "..hidden", "dots are only special as a whole component");
  // The byte E9 alone is not valid UTF-8, so it arrives as U+FFFD, the three bytes EF BF BD.
  write_file(dir / "latin.txt", "caf\xE9");
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(symlink("a.txt", (dir / "link_in").c_str()), 0);
  ASSERT_EQ(symlink((outside / "secret.txt").c_str(), (dir / "link_out").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "link_out_dir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  make_sparse(dir / "limit.bin", kPreviewLimit);
  // Together with limit.bin this marks the boundary: exactly kPreviewLimit bytes are shown, one
  // more is refused.
  make_sparse(dir / "huge.bin", kPreviewLimit + 1);

  const std::pair<std::string, std::string> cases[] = {
      {"a.txt", "ok:hello\n"},
      {"./sub/./b.txt", "ok:b"},
      {"link_in", "ok:hello\n"},
      {"..hidden", "ok:dots are only special as a whole component"},
      {"latin.txt", "ok:caf\xEF\xBF\xBD"},
      {"../x", "error:" + kOutside},
      {"sub/../a.txt", "error:" + kOutside},
      {"/etc/hosts", "error:" + kOutside},
      {dir / "a.txt", "error:" + kOutside},
      {"link_out", "error:" + kOutside},
      {"link_out_dir/secret.txt", "error:" + kOutside},
      {"folder", "error:Selected path is not a file"},
      {"", "error:Selected path is not a file"},
      {"missing.txt", "error:Selected path is not a file"},
      {"dangling", "error:Selected path is not a file"},
      {std::string("a.txt\0/../x", 11), "error:Invalid path"},
      {"huge.bin", std::string("error:") + kFileTooLargeText},
  };
  // The init-capture gives the lambda an ordinary variable, since structured bindings could not be
  // captured before C++20.
  for (const auto& [rel, want] : cases) {
    EXPECT_EQ(outcome([&, rel = rel] { return read_project_file(dir.path(), rel); }), want) << rel;
  }
  // The file is all NUL bytes, which are valid UTF-8, so the text has exactly as many bytes as the
  // file.
  EXPECT_EQ(read_project_file(dir.path(), "limit.bin").size(), kPreviewLimit);
  // A root that does not exist and a root that is a file give different errors, and neither blames
  // the selected path.
  EXPECT_EQ(outcome([&] { return read_project_file(dir / "missing", "a.txt"); }),
            "error:No such file or directory (os error 2)");
  EXPECT_EQ(outcome([&] { return read_project_file(dir / "a.txt", "a.txt"); }),
            "error:Project path is not a directory");
}

TEST(ReadProjectFile, ASiblingFolderWhoseNameExtendsTheProjectsIsOutside) {
  // /x/p and /x/p2 share the text "/x/p" but not the folder: a link from the project into
  // its sibling must be refused like any other way out.
  TempDir parent;
  const std::string project = parent / "p";
  write_file(parent / "p/own.txt", "own");
  write_file(parent / "p2/secret.txt", "secret");
  write_file(parent / "p-x/secret.txt", "secret");
  ASSERT_EQ(symlink((parent / "p2/secret.txt").c_str(), (project + "/to_file").c_str()), 0);
  ASSERT_EQ(symlink((parent / "p2").c_str(), (project + "/to_dir").c_str()), 0);
  ASSERT_EQ(symlink("../p2/secret.txt", (project + "/relative").c_str()), 0);
  ASSERT_EQ(symlink((parent / "p-x/secret.txt").c_str(), (project + "/dash").c_str()), 0);
  // An absolute link target is fine as long as it ends inside the project.
  ASSERT_EQ(symlink((project + "/own.txt").c_str(), (project + "/inside").c_str()), 0);

  const std::pair<std::string, std::string> cases[] = {
      {"to_file", "error:" + kOutside},
      {"to_dir/secret.txt", "error:" + kOutside},
      {"relative", "error:" + kOutside},
      {"dash", "error:" + kOutside},
      {"inside", "ok:own"},
      {"own.txt", "ok:own"},
  };
  for (const auto& [rel, want] : cases) {
    EXPECT_EQ(outcome([&, rel = rel] { return read_project_file(project, rel); }), want) << rel;
    // A trailing slash on the root must not change the result, as it could if the root's text were
    // compared with the resolved path as it stands.
    EXPECT_EQ(outcome([&, rel = rel] { return read_project_file(project + "/", rel); }), want)
        << rel << " (root with a trailing slash)";
  }
}

TEST(ReadProjectFile, UnreadableFileGivesTheSystemsText) {
  TempDir dir;
  write_file(dir / "locked.txt", "x");
  // Others must be able to enter the folder, or the refusal would come from the folder and not
  // from the file.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0), 0);
  // Root may read files whatever their mode, so the read is made as a user for whom mode 0 counts.
  EXPECT_EQ(testing::without_root([&] {
              return outcome([&] { return read_project_file(dir.path(), "locked.txt"); });
            }),
            "error:Permission denied (os error 13)");
}

// Holds both texts as one value, so that a single comparison checks old and new together.
struct PairText {
  std::string old_content, new_content;
  bool operator==(const PairText&) const = default;
};

PairText pair_of(const std::string& root, const std::string& rel,
                 std::optional<std::string> old = std::nullopt) {
  // The path must come back exactly as it was given, which is checked here for every caller.
  const ProjectFilePair p = project_file_pair(root, rel, old);
  EXPECT_EQ(p.path, rel);
  return {p.old_content, p.new_content};
}

TEST(ProjectFilePair, CommittedAndCurrentTextOfChangedFiles) {
  TempRepo repo;
  // Git by default quotes names like this one in its listings, with escapes for the quote,
  // backslash, newline and non-ASCII bytes. The path has to reach the committed text and the disk
  // unquoted.
  const std::string odd = "sp ace \"q\" back\\slash \xC3\xBC\n.txt";
  repo.write("mod.txt", "old\n");
  repo.write("del.txt", "gone\n");
  repo.write("before.txt", "moved\n");
  repo.write(odd, "odd old");
  repo.write("sub/in.txt", "in old");
  repo.commit_all();
  repo.write("mod.txt", "new\n");
  // The file goes from the work tree only. It is still in the last commit, so its old text remains
  // and its new text is empty.
  std::remove((repo / "del.txt").c_str());
  // The rename is staged but not committed: HEAD knows only before.txt. The old text is therefore
  // found when the old path is passed, and is empty when after.txt is looked up by itself.
  repo.git({"mv", "before.txt", "after.txt"});
  repo.write(odd, "odd new");
  repo.write("sub/in.txt", "in new");
  repo.write("untracked.txt", "fresh");

  EXPECT_EQ(pair_of(repo.path(), "mod.txt"), (PairText{"old\n", "new\n"}));
  EXPECT_EQ(pair_of(repo.path(), "del.txt"), (PairText{"gone\n", ""}));
  EXPECT_EQ(pair_of(repo.path(), "after.txt", "before.txt"), (PairText{"moved\n", "moved\n"}));
  EXPECT_EQ(pair_of(repo.path(), "after.txt"), (PairText{"", "moved\n"}));
  EXPECT_EQ(pair_of(repo.path(), odd), (PairText{"odd old", "odd new"}));
  EXPECT_EQ(pair_of(repo.path(), "untracked.txt"), (PairText{"", "fresh"}));
  // From a subfolder project the path is still relative to the repository root.
  EXPECT_EQ(pair_of(repo / "sub", "sub/in.txt"), (PairText{"in old", "in new"}));

  // Pins the key names and their order in the JSON, where old_content becomes oldContent.
  EXPECT_EQ(Json(project_file_pair(repo.path(), "mod.txt", std::nullopt)).dump(),
            R"({"path":"mod.txt","oldContent":"old\n","newContent":"new\n"})");
}

TEST(ProjectFilePair, RepositoryWithoutCommitsHasNoOldText) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  // The file is staged but HEAD names no commit yet. The old text stays empty, so the staged
  // content does not stand in for a committed one.
  repo.git({"add", "a.txt"});
  EXPECT_EQ(pair_of(repo.path(), "a.txt"), (PairText{"", "a\n"}));
}

TEST(ProjectFilePair, Errors) {
  TempDir plain;
  TempDir outside;
  write_file(outside / "s.txt", "s");
  TempRepo repo;
  repo.write("a.txt", "a");
  make_sparse(repo / "big.bin", kPreviewLimit + 1);
  repo.commit_all();
  // Removed after the commit, so the size error for big.bin can come only from the committed text.
  // big_new.bin is created after the commit and covers the work tree's side.
  std::remove((repo / "big.bin").c_str());
  ASSERT_EQ(symlink((outside / "s.txt").c_str(), (repo / "out").c_str()), 0);
  make_sparse(repo / "big_new.bin", kPreviewLimit + 1);

  // Drops the pair itself, as only the error matters here; a success would show as a bare "ok:".
  auto err = [](const std::string& root, const std::string& rel,
                std::optional<std::string> old = std::nullopt) {
    return outcome([&] {
      project_file_pair(root, rel, old);
      return std::string();
    });
  };
  EXPECT_EQ(err(plain.path(), "a.txt"), "error:Project is not a git repository");
  EXPECT_EQ(err(repo.path(), "../a.txt"), "error:" + kOutside);
  EXPECT_EQ(err(repo.path(), "/etc/hosts"), "error:" + kOutside);
  EXPECT_EQ(err(repo.path(), "out"), "error:" + kOutside);
  EXPECT_EQ(err(repo.path(), std::string("a\0", 2)), "error:Invalid path");
  EXPECT_EQ(err(repo.path(), "a.txt", std::string("a\0", 2)), "error:Invalid path");
  EXPECT_EQ(err(repo.path(), "big.bin"), std::string("error:") + kFileTooLargeText);
  EXPECT_EQ(err(repo.path(), "big_new.bin"), std::string("error:") + kFileTooLargeText);
  // A missing root gives the system's error and is not reported as a folder without a repository.
  EXPECT_EQ(err(repo / "missing", "a.txt"), "error:No such file or directory (os error 2)");
}

TEST(ProjectFilePair, LargeBinaryAndMalformedTextsArriveWhole) {
  // Texts of several megabytes come in many reads from Git and the disk; invalid UTF-8
  // becomes U+FFFD and NUL bytes stay, wherever the reads split them.
  std::string text;
  // The growing line number changes the length of the lines, so the multi-byte sequences fall at
  // varying offsets.
  for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
    text += "line " + std::to_string(i) + " caf\xE9 \xC3\xBC";
    // The NUL is added as a string of length one, because a literal appended as a C string would
    // end before it.
    text += std::string(1, '\0') + "\xF0\x9F\x98\x80\n";
  }
  std::string shown;  // as the page gets it
  // Builds the expected text by replacing each E9, a byte that occurs in no valid sequence used
  // above. For "caf\xE9 x" it copies "caf", adds U+FFFD and goes on at index 4. After the last
  // match find returns npos, substr then takes the rest, and the loop ends.
  for (std::size_t at = 0;;) {
    const std::size_t bad = text.find('\xE9', at);
    shown += text.substr(at, bad - at);
    if (bad == std::string::npos) break;
    shown += "\xEF\xBF\xBD";
    at = bad + 1;
  }
  TempRepo repo;
  repo.write("big.bin", text);
  // The version at the limit is the committed one. The work tree's is replaced by a short text
  // below, so only the old side is tested at that size.
  make_sparse(repo / "limit.bin", kPreviewLimit);
  repo.commit_all();
  repo.write("big.bin", text + "end\n");
  repo.write("limit.bin", "small");

  EXPECT_EQ(pair_of(repo.path(), "big.bin"), (PairText{shown, shown + "end\n"}));
  // A committed text of exactly the limit is shown.
  EXPECT_EQ(pair_of(repo.path(), "limit.bin"),
            (PairText{std::string(kPreviewLimit, '\0'), "small"}));
}

TEST(ProjectFilePair, OldPathsAreFromTheRepositoryRootWhereverTheProjectIs) {
  // "./" makes Git read a path from the folder it runs in: the old text still comes from
  // the path below the repository root.
  TempRepo repo;
  repo.write("a.txt", "top");
  repo.write("sub/a.txt", "nested");
  repo.commit_all();
  const std::string project = repo / "sub";
  // Both folders have an a.txt, which tells the two readings apart: resolved from the project
  // folder, "./a.txt" would give "nested".
  EXPECT_EQ(pair_of(project, "a.txt", "./a.txt"), (PairText{"top", "top"}));
  EXPECT_EQ(pair_of(project, "a.txt", "a.txt"), (PairText{"top", "top"}));
  EXPECT_EQ(pair_of(project, "sub/a.txt", "./sub/a.txt"), (PairText{"nested", "nested"}));
}

TEST(ProjectFilePair, TheFirstOfSeveralFailuresIsReported) {
  TempDir plain;
  TempRepo repo;
  make_sparse(repo / "big.bin", kPreviewLimit + 1);
  repo.commit_all();
  // The two versions fail for different reasons, too large in the commit and unreadable on disk,
  // so the message shows which one was looked at first.
  write_file(repo / "big.bin", "now small but unreadable");
  ASSERT_EQ(chmod((repo / "big.bin").c_str(), 0), 0);

  auto err = [](const std::string& root, const std::string& rel,
                std::optional<std::string> old = std::nullopt) {
    return outcome([&] {
      project_file_pair(root, rel, old);
      return std::string();
    });
  };
  // Not a repository comes before a bad path.
  EXPECT_EQ(err(plain.path(), "../a.txt"), "error:Project is not a git repository");
  // The empty old path would be an error of its own, but the missing repository is reported before
  // it.
  EXPECT_EQ(err(plain.path(), "a.txt", ""), "error:Project is not a git repository");
  // The new path is checked before the old one.
  EXPECT_EQ(err(repo.path(), "", "../a.txt"), "error:Invalid path");
  // The committed text's failure comes before the work tree's. Run as root, the tests read
  // the file as another user, who must own the repository for Git to work in it.
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(repo.path().c_str(), 65534, 65534), 0);
    // The iterator does not return the folder it starts from, which is why that one is changed
    // separately above. lchown acts on a link itself and not on its target.
    for (const auto& e : std::filesystem::recursive_directory_iterator(repo.path())) {
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
    }
  }
  EXPECT_EQ(testing::without_root([&] { return err(repo.path(), "big.bin"); }),
            std::string("error:") + kFileTooLargeText);
  // No committed file has this old name, so the old side gives an empty text without an error and
  // the unreadable work tree file is what gets reported.
  EXPECT_EQ(testing::without_root([&] { return err(repo.path(), "big.bin", "nothing.txt"); }),
            "error:Permission denied (os error 13)");
}

// For a folder Git can answer "HEAD:sub" with a list of its entries, which must not pass for a
// file's text. A folder in the work tree is an error, while one found only in the commit or as the
// old path just gives an empty old text.
TEST(ProjectFilePair, AFolderHasNoTextsNotEvenGitsListingOfIt) {
  TempRepo repo;
  repo.write("a.txt", "a");
  repo.write("sub/b.txt", "b");
  repo.write("gone/c.txt", "c");
  repo.commit_all();
  std::filesystem::remove_all(repo / "gone");
  // The link is followed before the kind is checked, so a link to a folder is refused like the
  // folder.
  ASSERT_EQ(symlink("sub", (repo / "link").c_str()), 0);
  struct Case {
    std::string rel;
    std::optional<std::string> old;
    std::string want;
  };
  const Case cases[] = {
      {"sub", std::nullopt, "error:Selected path is not a file"},
      {"sub/", std::nullopt, "error:Selected path is not a file"},
      {"link", std::nullopt, "error:Selected path is not a file"},
      // A folder only in the last commit, or as the old path: no old text.
      {"gone", std::nullopt, "ok:|"},
      {"a.txt", "sub", "ok:|a"},
      {"a.txt", "a.txt", "ok:a|a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome([&] {
                const ProjectFilePair p = project_file_pair(repo.path(), c.rel, c.old);
                // The separator shows which side is empty: "ok:|a" means no old text and the new
                // text "a".
                return p.old_content + "|" + p.new_content;
              }),
              c.want)
        << "\"" << c.rel << "\" old \"" << c.old.value_or("(none)") << "\"";
  }
}

TEST(ProjectFilePair, BothPathsMustNameAFile) {
  // "HEAD:" followed by nothing, "." or ".." names a tree or a commit, not a file's text.
  TempRepo repo;
  repo.write("a.txt", "a");
  repo.write("sub/b.txt", "b");
  repo.commit_all();
  struct Case {
    std::string rel;
    std::optional<std::string> old;
    std::string want;
  };
  // A path with nothing left once its "." components are dropped is invalid, while a ".."
  // component counts as leaving the project. A well-formed name is accepted even when no such file
  // exists on either side, as "..." shows.
  const Case cases[] = {
      {"", std::nullopt, "error:Invalid path"},
      {".", std::nullopt, "error:Invalid path"},
      {"./", std::nullopt, "error:Invalid path"},
      {"sub/..", std::nullopt, "error:" + kOutside},
      {"a.txt", "", "error:Invalid path"},
      {"a.txt", ".", "error:Invalid path"},
      {"a.txt", "..", "error:" + kOutside},
      {"a.txt", "sub/../a.txt", "error:" + kOutside},
      {"a.txt", "/a.txt", "error:" + kOutside},
      {"a.txt", "./a.txt", "ok:"},  // "." components are allowed
      {"a.txt", "sub/b.txt", "ok:"},
      {"...", std::nullopt, "ok:"},  // three dots are an ordinary file name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome([&] {
                // Only acceptance matters here, so the texts are dropped and success reads "ok:".
                project_file_pair(repo.path(), c.rel, c.old);
                return std::string();
              }),
              c.want)
        << "\"" << c.rel << "\" old \"" << c.old.value_or("(none)") << "\"";
  }
}

}  // namespace
}  // namespace kelvra
