// Timing of project_file_pair, the committed and current text of one changed file, on a
// generated repository whose one file has 20,000 lines (about 1.9 MB) with 200 scattered
// lines changed since the commit, printed as figures.
//
// The command as the bridge runs it (its result taken apart into the texts the page gets)
// against the Git runs and the read it is made of done one after the other: `git rev-parse
// --show-toplevel` (finding the repository), `git cat-file blob HEAD:<path>` and reading the file
// (goal: at most 1x, as the command overlaps them); and against the least any way of
// getting both texts takes: the `git cat-file` and the read alone. Beside them each step alone.
//
// Usage: file_pair_bench [runs]   (default 20; the fixture goes to a temporary folder that
// is removed at the end)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/command.h"
#include "process/process_runner.h"
#include "project/project_commands.h"
#include "race.h"

using namespace kelvra;
namespace fs = std::filesystem;
using bench::ms_since;
using bench::race;
using bench::Timing;

namespace {

constexpr int kLines = 20000;
constexpr int kChanges = 200;

std::string file_text(bool changed) {
  std::string s;
  for (int k = 0; k < kLines; ++k) {
    if (changed && k % (kLines / kChanges) == 50) {
      s += "const changed" + std::to_string(k) + " = \"" + std::to_string(k) + "\";\n";
    } else {
      s += "export function handler" + std::to_string(k) +
           "(value: number): string { return String(value + " + std::to_string(k) +
           "); } // line " + std::to_string(k) + "\n";
    }
  }
  return s;
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void git(const std::string& repo, const std::vector<std::string>& args) {
  const CapturedOutput out = run_git_output(repo, args);
  if (!out.success) {
    std::fprintf(stderr, "git failed: %s\n", out.err.c_str());
    std::exit(1);
  }
}

// The command as the bridge runs it; the bridge then moves each text out of the result.
std::size_t run_pair(const std::string& repo, const std::string& path) {
  AppState state;
  CommandContext ctx{state};
  Json result = run_command(*find_command("project_file_pair"), ctx,
                            Json{{"rootPath", repo}, {"relativePath", path}});
  std::size_t total = 0;
  for (auto& [key, value] : result.items()) {
    const std::string text = std::move(value.get_ref<std::string&>());
    total += text.size();
  }
  return total;
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string tmpl = fs::temp_directory_path().string() + "/kelvra-bench-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::string base = fs::canonical(tmpl).string();
  const std::string repo = base + "/repo";
  fs::create_directories(repo);
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"config", "user.name", "Bench"});
  git(repo, {"config", "user.email", "bench@example.com"});
  git(repo, {"config", "commit.gpgsign", "false"});
  write(repo + "/big.ts", file_text(false));
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "fixture"});
  write(repo + "/big.ts", file_text(true));

  std::printf(
      "project_file_pair: a %d-line file (%zu bytes) with %d lines changed; %d runs, medians\n",
      kLines, file_text(true).size(), kChanges, runs);
  std::size_t texts = 0;
  auto t = race(runs, {[&] { texts = run_pair(repo, "big.ts"); },
                       [&] {
                         run_git_output(repo, {"rev-parse", "--show-toplevel"});
                         run_git_output(repo, {"cat-file", "blob", "HEAD:big.ts"});
                         read_whole(repo + "/big.ts");
                       },
                       [&] {
                         run_git_output(repo, {"cat-file", "blob", "HEAD:big.ts"});
                         read_whole(repo + "/big.ts");
                       },
                       [&] {
                         run_git_output(repo, {"rev-parse", "--show-toplevel"});
                       },
                       [&] {
                         run_git_output(repo, {"cat-file", "blob", "HEAD:big.ts"});
                       },
                       [&] { read_whole(repo + "/big.ts"); }});
  const double ratio = t[0].median() / t[1].median();
  std::printf("  %-48s %8.1f ms (min %.1f)\n", "project_file_pair (command, texts taken out)",
              t[0].median(), t[0].min());
  std::printf("  %-48s %8.1f ms (min %.1f)\n", "baseline: rev-parse, cat-file, read in turn",
              t[1].median(), t[1].min());
  std::printf("  ratio %.2fx (goal <= 1x) %s\n", ratio, ratio <= 1 ? "ok" : "MISSED");
  std::printf("  %-48s %8.1f ms (min %.1f): the command takes %.2fx\n",
              "floor: git cat-file, then read the file", t[2].median(), t[2].min(),
              t[0].median() / t[2].median());
  std::printf(
      "  alone: git rev-parse %.1f ms, git cat-file %.1f ms, reading the file %.1f ms; texts %zu "
      "bytes\n",
      t[3].median(), t[4].median(), t[5].median(), texts);

  std::error_code ec;
  fs::remove_all(base, ec);
  if (ec) std::fprintf(stderr, "could not remove %s: %s\n", base.c_str(), ec.message().c_str());
  return 0;
}
