#pragma once
// The read-only repository queries of the Git Lens: a one-glance summary, the local and
// remote branches, and the commit history with parent links. None of them waits for the
// repository's operation queue (git_repo.h): they read whatever state Git shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "common/json.h"
#include "git/git_repo.h"

namespace kelvra {

struct GitLensSummary {
  std::string root_path;
  std::optional<std::string> git_root;
  std::string repo_name;
  bool is_git_repo = false;
  std::optional<std::string> branch;    // current branch, or HEAD's short hash when detached
  std::optional<std::string> upstream;  // short form
  std::optional<std::string> head;      // short hash; none without commits
  std::optional<std::string> author_name;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::uint32_t dirty_count = 0;  // changed or untracked paths in the whole work tree
};
void to_json(Json& j, const GitLensSummary& s);

struct GitLensBranch {
  std::string name;       // main, feature/x, origin/main
  std::string full_name;  // refs/heads/main, refs/remotes/origin/main
  bool is_current = false;
  bool is_remote = false;
  std::optional<std::string> upstream;
  std::string head;  // short hash
};
void to_json(Json& j, const GitLensBranch& b);

struct GitLensCommit {
  std::string hash;
  std::string short_hash;            // first 7 characters of hash
  std::vector<std::string> parents;  // first parent first
  std::string author_name;
  std::string author_email;
  std::string relative_time;
  std::string subject;
  std::vector<std::string> refs;  // decorations, cleaned; a bare "HEAD" dropped
};
void to_json(Json& j, const GitLensCommit& c);

// The summary of the repository that holds `project_path`. Outside a repository it is a
// success with isGitRepo false; path errors are normalize_root's. Probes that fail leave
// their field null or 0.
GitLensSummary git_lens_summary(const std::string& project_path);

// The current branch's name, else HEAD's short hash (detached), else nothing.
std::optional<std::string> current_branch_name(const std::string& dir);

// The last component of a canonical `path` (lossy text), or `fallback` when it has none
// ("/").
std::string last_component(const std::string& path, const std::string& fallback);

// Parses `git for-each-ref` output in the format of git_lens_branches (four fields split at
// U+001F per line) and sorts it: the current branch first, then local before remote, then by
// name in byte order. A remote's symbolic HEAD (origin/HEAD) is left out.
std::vector<GitLensBranch> parse_branches(std::string_view out, std::string_view current);

// Local branches and remote-tracking branches of the repository. Throws CommandError with
// Git's text or "Failed to list branches".
std::vector<GitLensBranch> git_lens_branches(const GitRepo& repo);

// How many commits a history request gets: `limit` or 120, at least 1, at most 500.
std::uint32_t commit_count(std::optional<std::uint32_t> limit);

// Parses `git log` output in the format of git_lens_commits (records ended by U+001E,
// fields split at U+001F), in Git's order.
std::vector<GitLensCommit> parse_commits(std::string_view out);

// The history of HEAD (or of every reference with `all_branches`) in topological order.
// Throws CommandError with Git's text (a repository without commits has no HEAD) or "Failed
// to read commit history".
std::vector<GitLensCommit> git_lens_commits(const GitRepo& repo, bool all_branches,
                                            std::optional<std::uint32_t> limit);

// git_lens_summary, git_lens_branches, git_lens_commits and the records they answer with.
CommandGroup git_query_commands();

}  // namespace kelvra
