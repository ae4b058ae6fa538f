// Timing of one Git Lens load on a generated repository, printed as figures.
//
// The repository has 5,000 commits on main, 200 more branches spread over its history and 20
// linked worktrees. One load is what the panel asks for when it opens: git_lens_summary,
// git_lens_branches, git_lens_commits (every branch, the default count) and
// git_lens_worktrees, each run as the bridge runs it and its answer serialised to JSON. The
// baseline runs the same Git command lines alone, one after another, through the same
// process runner. Goal: at most 1.25x.
//
// Usage: git_lens_bench [runs]   (default 5; the fixture goes to a temporary folder that is
// removed at the end)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/command.h"
#include "git/git_repo.h"
#include "process/process_runner.h"
#include "race.h"

using namespace kelvra;
namespace fs = std::filesystem;
using bench::ms_since;
using bench::race;
using bench::Timing;

namespace {

constexpr int kCommits = 5000;
constexpr int kBranches = 200;
constexpr int kWorktrees = 20;
constexpr int kFiles = 50;

void check(const CapturedOutput& out, const char* what) {
  if (!out.success) {
    std::fprintf(stderr, "%s failed: %s\n", what, out.err.c_str());
    std::exit(1);
  }
}

void git(const std::string& repo, const std::vector<std::string>& args) {
  check(run_git_output(repo, args), args.front().c_str());
}

// The history goes in through one fast-import stream: 5,000 commits each changing one of
// 50 files, then the branches, each at a different commit.
void make_repo(const std::string& base, const std::string& repo) {
  fs::create_directories(repo);
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"config", "user.name", "Bench"});
  git(repo, {"config", "user.email", "bench@example.com"});
  const std::string stream_path = base + "/history.stream";
  {
    std::ofstream s(stream_path, std::ios::binary);
    for (int i = 1; i <= kCommits; ++i) {
      const std::string msg = "Change " + std::to_string(i) + " of the generated history\n";
      const std::string body = "version " + std::to_string(i) + "\n";
      s << "commit refs/heads/main\nmark :" << i << "\ncommitter Bench <bench@example.com> "
        << (1700000000 + i * 60) << " +0000\ndata " << msg.size() << "\n"
        << msg;
      if (i > 1) s << "from :" << (i - 1) << "\n";
      s << "M 100644 inline src/file" << (i % kFiles) << ".txt\ndata " << body.size() << "\n"
        << body << "\n";
    }
    for (int b = 0; b < kBranches; ++b) {
      s << "reset refs/heads/feature/branch-" << b
        << "\nfrom :" << (kCommits - b * (kCommits / kBranches)) << "\n\n";
    }
  }
  check(run_process({"sh", "-c", "git fast-import --quiet < \"$0\"", stream_path}, &repo),
        "fast-import");
  git(repo, {"checkout", "-q", "-f", "main"});
  // An upstream, so that the summary counts ahead and behind.
  git(repo, {"config", "branch.main.remote", "."});
  git(repo, {"config", "branch.main.merge", "refs/heads/feature/branch-1"});
  for (int w = 0; w < kWorktrees; ++w) {
    git(repo, {"worktree", "add", "-q", base + "/wt-" + std::to_string(w),
               "feature/branch-" + std::to_string(w + 2)});
  }
}

std::size_t run_json(const CommandContext& ctx, const char* name, Json args) {
  return run_command(*find_command(name), ctx, std::move(args))
      .dump(-1, ' ', false, Json::error_handler_t::replace)
      .size();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string tmpl = fs::temp_directory_path().string() + "/kelvra-bench-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::string base = fs::canonical(tmpl).string();
  const std::string repo = base + "/repo";

  std::printf("Generating the repository in %s ...\n", base.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  make_repo(base, repo);
  std::printf("  done in %.1f s; %d runs each, medians\n\n", ms_since(t0) / 1000, runs);

  GitRepoQueue queue;
  AppState state;
  state.git_repos = &queue;
  const CommandContext ctx{state};
  std::size_t json = 0;
  const Json root = {{"rootPath", repo}};

  // The command lines the four commands run, in their order.
  const std::vector<std::vector<std::string>> lines = {
      // git_lens_summary
      {"rev-parse", "--show-toplevel"},
      {"rev-list", "--left-right", "--count", "@{u}...HEAD"},
      {"--no-optional-locks", "status", "--porcelain=v1", "-z", "--untracked-files=all"},
      {"branch", "--show-current"},
      {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"},
      {"rev-parse", "--short", "HEAD"},
      {"config", "user.name"},
      // git_lens_branches
      {"rev-parse", "--show-toplevel"},
      {"branch", "--show-current"},
      {"for-each-ref",
       "--format=%(refname:short)%1f%(objectname:short)%1f%(upstream:short)%1f%(refname)",
       "refs/heads", "refs/remotes"},
      // git_lens_commits
      {"rev-parse", "--show-toplevel"},
      {"log", "--all", "--topo-order", "--date=relative",
       "--pretty=format:%H%x1f%P%x1f%an%x1f%ae%x1f%cr%x1f%s%x1f%D%x1e", "-n", "120"},
      // git_lens_worktrees
      {"rev-parse", "--show-toplevel"},
      {"worktree", "list", "--porcelain", "-z"},
  };

  std::printf("One Git Lens load: %d commits, %d branches, %d worktrees\n", kCommits, kBranches + 1,
              kWorktrees + 1);
  const auto timings = race(runs, {[&] {
                                     json = run_json(ctx, "git_lens_summary", root) +
                                            run_json(ctx, "git_lens_branches", root) +
                                            run_json(ctx, "git_lens_commits",
                                                     {{"rootPath", repo}, {"allBranches", true}}) +
                                            run_json(ctx, "git_lens_worktrees", root);
                                   },
                                   [&] {
                                     for (const auto& args : lines) run_git_output(repo, args);
                                   }});
  const double ratio = timings[0].median() / timings[1].median();
  std::printf("  %-44s %8.1f ms (min %.1f)\n", "four commands (+ JSON)", timings[0].median(),
              timings[0].min());
  std::printf("  %-44s %8.1f ms (min %.1f)\n", "the same 14 Git runs alone", timings[1].median(),
              timings[1].min());
  std::printf("  ratio %.2fx (goal <= 1.25x) %s\n", ratio, ratio <= 1.25 ? "ok" : "MISSED");
  std::printf("  JSON size %zu bytes\n", json);

  fs::remove_all(base);
  return 0;
}
