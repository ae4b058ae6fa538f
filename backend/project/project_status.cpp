#include "project/project_status.h"

#include <future>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_runner.h"
#include "project/file_text.h"
#include "project/git_status_parse.h"

namespace kelvra {
namespace {

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  return a > max - b ? max : a + b;
}

// The project directory relative to the repository root, or "" when they are the same.
std::string path_filter(const std::string& project, const std::string& repo) {
  if (project == repo) return {};
  const std::string prefix = repo == "/" ? repo : repo + "/";
  if (project.compare(0, prefix.size(), prefix) != 0) return {};
  return project.substr(prefix.size());
}

// Read-only queries: --no-optional-locks keeps Git from taking the index lock to store a
// refreshed index, which would make a commit typed in a terminal at the same moment fail.
// --literal-pathspecs makes the folder filter a plain name even if it holds * or [.
std::vector<std::string> query_args(std::vector<std::string> command, const std::string& filter) {
  std::vector<std::string> args{"--no-optional-locks", "--literal-pathspecs"};
  args.insert(args.end(), command.begin(), command.end());
  if (!filter.empty()) {
    args.emplace_back("--");
    args.push_back(filter);
  }
  return args;
}

// Added and deleted lines of every tracked change from one diff of the work tree against
// HEAD. Renames are not paired up, so each path gets the counts Git gives for that path
// alone. Nothing when the diff fails (no commit yet, or one file Git cannot read, such as
// a FIFO where a tracked file was) or cannot start.
std::optional<std::unordered_map<std::string, LineCounts>> combined_line_counts(
    const std::string& repo, const std::string& filter) {
  try {
    const CapturedOutput out = run_git_output(
        repo, query_args({"diff", "--numstat", "-z", "--no-renames", "HEAD"}, filter));
    if (out.success) return parse_numstat_z(out.out);
  } catch (const CommandError&) {
  }
  return std::nullopt;
}

bool has_head_commit(const std::string& repo) {
  try {
    return run_git_output(repo, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"}).success;
  } catch (const CommandError&) {
    return false;
  }
}

// The counts of every tracked entry of `files`: from one diff when it succeeds, else (when
// there is a commit to compare with) from one diff per file, so that a file Git cannot
// read costs only its own counts.
std::unordered_map<std::string, LineCounts> tracked_line_counts(
    const std::string& repo, const std::string& filter,
    const std::vector<ProjectChangedFile>& files) {
  if (auto counts = combined_line_counts(repo, filter)) return std::move(*counts);
  std::unordered_map<std::string, LineCounts> counts;
  if (!has_head_commit(repo)) return counts;
  for (const auto& f : files) {
    if (f.is_untracked || counts.count(f.path)) continue;
    if (auto one = combined_line_counts(repo, f.path)) counts.merge(*one);
  }
  return counts;
}

// The counts of every renamed entry of `files` (one with an old path): the lines that
// changed from the old path's committed text to the current text, as the diff shows them,
// not the whole file as added. One diff of HEAD against the work tree, limited to the
// renamed paths, with rename detection at any similarity so that a rename edited after
// `git mv` still pairs; a pair that Git does not make as the status does counts the new
// path's additions and the old path's deletions, which is what replacing the one file by
// the other changes.
void count_renames(const std::string& repo, std::vector<ProjectChangedFile>& files) {
  std::vector<std::string> args{"diff", "--numstat", "-z", "--find-renames=1%", "HEAD", "--"};
  for (const auto& f : files) {
    if (!f.old_path || f.is_untracked) continue;
    args.push_back(*f.old_path);
    args.push_back(f.path);
  }
  if (args.back() == "--") return;
  std::optional<CapturedOutput> out;
  try {
    out = run_git_output(repo, query_args(args, {}));
  } catch (const CommandError&) {
    return;
  }
  if (!out->success) return;
  const auto entries = parse_numstat_entries_z(out->out);
  for (auto& f : files) {
    if (!f.old_path || f.is_untracked) continue;
    const NumstatEntry* paired = nullptr;
    const NumstatEntry* added = nullptr;
    const NumstatEntry* removed = nullptr;
    for (const auto& e : entries) {
      if (e.path == f.path && e.old_path == *f.old_path) paired = &e;
      if (e.path == f.path && e.old_path.empty()) added = &e;
      if (e.path == *f.old_path && e.old_path.empty()) removed = &e;
    }
    if (paired) {
      f.additions = paired->counts.additions;
      f.deletions = paired->counts.deletions;
    } else if (added || removed) {
      f.additions = added ? added->counts.additions : 0;
      f.deletions = removed ? removed->counts.deletions : 0;
    }
  }
}

// The branch name (or the short hash of a detached HEAD) and the upstream, by quiet probes.
struct BranchNames {
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
};

BranchNames branch_names(const std::string& repo) {
  BranchNames n;
  n.branch = git_text(repo, {"branch", "--show-current"});
  if (!n.branch) n.branch = git_text(repo, {"rev-parse", "--short", "HEAD"});
  n.upstream = git_text(repo, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
  return n;
}

}  // namespace

ProjectStatus project_status(const std::string& root_path) {
  ProjectStatus status;
  status.root_path = normalize_root(root_path);
  status.git_root = find_git_root(status.root_path);
  if (!status.git_root) return status;
  const std::string& repo = *status.git_root;
  const std::string filter = path_filter(status.root_path, repo);

  // The probes do not depend on the status; they run meanwhile on their own thread, so
  // their process starts do not add to the command's time.
  auto names = std::async(std::launch::async, branch_names, repo);

  const CapturedOutput out = run_git_output(
      repo, query_args({"status", "--porcelain=v1", "-z", "--untracked-files=all"}, filter));
  if (!out.success) {
    const std::string err = trim_unicode(utf8_lossy(out.err));
    throw CommandError(err.empty() ? "Git status failed" : err);
  }
  status.files = parse_status_z(out.out);

  bool any_tracked = false;
  for (const auto& f : status.files) any_tracked = any_tracked || !f.is_untracked;
  const auto counts = any_tracked ? tracked_line_counts(repo, filter, status.files)
                                  : std::unordered_map<std::string, LineCounts>{};
  for (auto& f : status.files) {
    if (f.is_untracked) {
      f.additions = count_new_file_lines(repo + "/" + f.path).value_or(0);
    } else if (auto it = counts.find(f.path); it != counts.end()) {
      f.additions = it->second.additions;
      f.deletions = it->second.deletions;
    }
  }
  if (any_tracked) count_renames(repo, status.files);
  for (const auto& f : status.files) {
    status.additions = saturating_add(status.additions, f.additions);
    status.deletions = saturating_add(status.deletions, f.deletions);
  }

  BranchNames n = names.get();
  status.branch = std::move(n.branch);
  status.upstream = std::move(n.upstream);
  return status;
}

}  // namespace kelvra
