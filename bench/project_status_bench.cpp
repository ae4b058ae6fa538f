// Timing of the project commands on generated fixtures, printed as figures.
//
// 1. project_status on a repository of 20,000 tracked files (2,000 modified, 500
//    untracked) against the two Git commands it needs, run alone on the same repository:
//    `status --porcelain=v1 -z` and one `diff --numstat -z HEAD`. Goal: at most 1.25x.
// 2. project_file_snapshot and project_file_tree of a 20,000-file folder, JSON text
//    included, against a plain readdir/fstatat walk of the same folder. Goal: at most 1.5x.
//
// Usage: project_status_bench [runs]   (default 5; the fixtures go to a temporary folder
// that is removed at the end)
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/command.h"
#include "process/process_runner.h"
#include "project/file_walk.h"
#include "project/project_commands.h"
#include "race.h"

using namespace kelvra;
namespace fs = std::filesystem;
using bench::ms_since;
using bench::race;
using bench::Timing;

namespace {

constexpr int kDirs = 200;
constexpr int kFilesPerDir = 100;  // 20,000 files
// Every tenth file is changed, so kModified * 10 may not exceed the number of tracked files. With
// 2,000 the last index is 19,990, which is dir199/file90.txt.
constexpr int kModified = 2000;
constexpr int kUntracked = 500;
constexpr int kLines = 30;

// The text depends on the seed alone, so make_repo can rebuild what it committed for a file
// without reading it back.
std::string file_text(int seed) {
  std::string s;
  for (int i = 0; i < kLines; ++i) {
    s += "line " + std::to_string(i) + " of file " + std::to_string(seed) + " with some text\n";
  }
  return s;
}

// The parent folder must exist already, as ofstream creates files but not folders.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// 20,000 files in 200 folders of 100.
void make_tree(const std::string& root) {
  for (int d = 0; d < kDirs; ++d) {
    const std::string dir = root + "/dir" + std::to_string(d);
    fs::create_directories(dir);
    for (int f = 0; f < kFilesPerDir; ++f) {
      // The seed is the file's index over the whole tree, so each file has its own content:
      // dir3/file7.txt gets seed 307.
      write(dir + "/file" + std::to_string(f) + ".txt", file_text(d * kFilesPerDir + f));
    }
  }
}

// A failed setup step ends the program, since figures from a half-built fixture would mean
// nothing.
void git(const std::string& repo, const std::vector<std::string>& args) {
  const CapturedOutput out = run_git_output(repo, args);
  if (!out.success) {
    std::fprintf(stderr, "git failed: %s\n", out.err.c_str());
    std::exit(1);
  }
}

// The order matters: the whole tree is committed first, and only then are files changed and added.
// Changes made before the commit would become part of it and leave project_status nothing to list.
void make_repo(const std::string& repo) {
  fs::create_directories(repo);
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"config", "user.name", "Bench"});
  git(repo, {"config", "user.email", "bench@example.com"});
  // Overrides a user's global setting, which would otherwise have the fixture commit signed and
  // could ask for a passphrase.
  git(repo, {"config", "commit.gpgsign", "false"});
  make_tree(repo);
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "fixture"});
  // Every tenth file modified: one line changed, two appended (+3 -1).
  for (int i = 0; i < kModified; ++i) {
    // n is the same index that make_tree used as seed, so file_text(n) equals the committed text.
    // For i = 123, n is 1230 and the file is dir12/file30.txt.
    const int n = i * 10;
    std::string text = file_text(n);
    text.replace(text.find("line 5 "), 7, "LINE 5 ");
    text += "appended one\nappended two\n";
    write(repo + "/dir" + std::to_string(n / kFilesPerDir) + "/file" +
              std::to_string(n % kFilesPerDir) + ".txt",
          text);
  }
  fs::create_directories(repo + "/new");
  for (int i = 0; i < kUntracked; ++i) {
    // Seeds from 100000 up lie clear of the tracked files' 0 to 19,999, so no untracked file
    // repeats a tracked one's content.
    write(repo + "/new/untracked" + std::to_string(i) + ".txt", file_text(100000 + i));
  }
}

// The command as the bridge runs it, answer serialised as the bridge does.
std::string run_command_json(const char* name, const std::string& root) {
  // A new state for each call, so nothing stored in it can carry over from one timed round to the
  // next.
  AppState state;
  CommandContext ctx{state};
  // The name must be a registered command, because the lookup result is dereferenced unchecked.
  // The replace handler turns invalid UTF-8 into a replacement character where the default would
  // throw.
  return run_command(*find_command(name), ctx, Json{{"rootPath", root}})
      .dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The plain walk to compare with: readdir and fstatat (no link following), relative path
// strings, no sorting, no JSON, stopping after `limit` entries.
struct PlainEntry {
  std::string path;
  off_t size;
  time_t mtime;
};
// Takes over dirfd_: after a successful fdopendir the closedir at the end closes it, and on
// failure it is closed by hand. Callers must not use or close it afterwards. One descriptor stays
// open for each level of depth.
void plain_walk(int dirfd_, const std::string& prefix, std::vector<PlainEntry>& out,
                std::size_t limit, bool count_dirs) {
  DIR* d = fdopendir(dirfd_);
  if (d == nullptr) {
    close(dirfd_);
    return;
  }
  while (const dirent* de = readdir(d)) {
    // Nested calls fill the same vector, so once the limit is reached in a subfolder the loops of
    // all its parents stop as well. Each turn adds at most one entry itself, so the limit is never
    // passed.
    if (out.size() >= limit) break;
    if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string rel = prefix.empty() ? de->d_name : prefix + "/" + de->d_name;
    if (S_ISDIR(st.st_mode)) {
      if (count_dirs) out.push_back({rel, 0, 0});
      // Opening relative to the parent's descriptor avoids resolving the full path again.
      // O_NOFOLLOW makes the open fail if the folder has been swapped for a link since fstatat.
      const int fd = openat(dirfd(d), de->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) plain_walk(fd, rel, out, limit, count_dirs);
    } else {
      out.push_back({std::move(rel), st.st_size, st.st_mtim.tv_sec});
    }
  }
  closedir(d);
}
// Returns the number of entries, or 0 if the root cannot be opened. Without a limit the generated
// folder gives 20,000 entries, or 20,200 when count_dirs adds the folders.
std::size_t plain_walk(const std::string& root, std::size_t limit, bool count_dirs) {
  std::vector<PlainEntry> out;
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) plain_walk(fd, "", out, limit, count_dirs);
  return out.size();
}

// Compares medians, so a single slow round does not decide the result. Medians of 120 ms and 100
// ms give 1.20x, which meets a goal of 1.25; a ratio equal to the goal passes too.
void report(const char* what, const Timing& ours, const Timing& base, double goal) {
  const double ratio = ours.median() / base.median();
  std::printf("  %-44s %8.1f ms (min %.1f)\n", what, ours.median(), ours.min());
  std::printf("  %-44s %8.1f ms (min %.1f)\n", "baseline", base.median(), base.min());
  std::printf("  ratio %.2fx (goal <= %.2fx) %s\n\n", ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number. Raising it to 1 ensures that race records a
  // sample, as the median of none is 0 and the ratio would be meaningless.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string tmpl = fs::temp_directory_path().string() + "/kelvra-bench-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::string base = fs::canonical(tmpl).string();
  const std::string repo = base + "/repo";
  const std::string folder = base + "/folder";

  std::printf("Generating fixtures in %s ...\n", base.c_str());
  auto t0 = std::chrono::steady_clock::now();
  make_repo(repo);
  make_tree(folder);
  std::printf("  done in %.1f s; %d runs each, medians\n\n", ms_since(t0) / 1000, runs);

  std::printf("project_status: %d tracked files, %d modified, %d untracked\n", kDirs * kFilesPerDir,
              kModified, kUntracked);
  std::size_t status_json = 0;
  // --untracked-files=all lists the 500 new files one by one; by default Git would print the
  // single entry new/. --no-optional-locks keeps status from writing back a refreshed index, so
  // this baseline leaves the index as it found it.
  const std::vector<std::string> status_args = {
      "--no-optional-locks",  "--literal-pathspecs", "status", "--porcelain=v1", "-z",
      "--untracked-files=all"};
  const std::vector<std::string> diff_args = {"--no-optional-locks",
                                              "--literal-pathspecs",
                                              "diff",
                                              "--numstat",
                                              "-z",
                                              "--no-renames",
                                              "HEAD"};
  // The results come back in the order of the contenders: index 0 is the command, index 1 the two
  // Git runs, whose times add up because they run one after the other.
  auto status = race(runs, {[&] { status_json = run_command_json("project_status", repo).size(); },
                            [&] {
                              run_git_output(repo, status_args);
                              run_git_output(repo, diff_args);
                            }});
  report("project_status (command + JSON)", status[0], status[1], 1.25);
  std::printf("  JSON size %zu bytes\n\n", status_json);

  std::printf("project_file_snapshot: folder of %d files\n", kDirs * kFilesPerDir);
  std::size_t snap_json = 0, snap_plain = 0;
  // Twice the rounds of the status race, so 10 samples each by default. The third contender times
  // the project's own walk without command or JSON; it is printed for comparison and does not
  // enter the ratio.
  auto snap =
      race(runs * 2, {[&] { snap_json = run_command_json("project_file_snapshot", folder).size(); },
                      [&] { snap_plain = plain_walk(folder, kSnapshotLimit, false); },
                      [&] { collect_file_snapshot(folder); }});
  report("project_file_snapshot (command + JSON)", snap[0], snap[1], 1.5);
  std::printf("  walk alone %.1f ms; %zu files walked by the baseline; JSON size %zu bytes\n\n",
              snap[2].median(), snap_plain, snap_json);

  std::printf("project_file_tree: same folder (stops at %zu entries)\n", kTreeLimit);
  std::size_t tree_json = 0, tree_plain = 0;
  // Here the baseline counts folders as entries too, so they use up the limit along with the
  // files.
  auto tree =
      race(runs * 2, {[&] { tree_json = run_command_json("project_file_tree", folder).size(); },
                      [&] { tree_plain = plain_walk(folder, kTreeLimit, true); },
                      [&] { collect_file_tree(folder); }});
  report("project_file_tree (command + JSON)", tree[0], tree[1], 1.5);
  std::printf("  walk alone %.1f ms; %zu entries walked by the baseline; JSON size %zu bytes\n",
              tree[2].median(), tree_plain, tree_json);

  std::error_code ec;
  // With an error code a failed removal is reported, not thrown, and the finished benchmark still
  // exits with 0.
  fs::remove_all(base, ec);
  if (ec) std::fprintf(stderr, "could not remove %s: %s\n", base.c_str(), ec.message().c_str());
  return 0;
}
