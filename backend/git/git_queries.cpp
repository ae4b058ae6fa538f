/*
 * Reads a repository's summary, branches and commit history by running Git and parsing its text.
 * Git is told to separate fields and records with control characters, and the parsers pick fields
 * by position, so each format string and its parser must change together. The parsers run no Git
 * and work on text alone. The summary tolerates a folder without a repository and leaves out what
 * Git cannot answer, while the branch and commit lists need an opened repository.
 */
#include "git/git_queries.h"

#include <algorithm>

#include "common/text.h"
#include "git/git_args.h"
#include "git/git_runner.h"
#include "project/git_status_parse.h"

namespace kelvra {
namespace {

// The pieces of `text` between separators (an empty text gives one empty piece).
std::vector<std::string_view> split(std::string_view text, char sep) {
  // The pieces are views into `text`, which must outlive them. Empty pieces are kept, so "a,,b"
  // gives three and later fields do not shift.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A record with too few fields gives empty texts instead of reading past the end.
std::string field(const std::vector<std::string_view>& fields, std::size_t i) {
  return i < fields.size() ? trim_unicode(fields[i]) : std::string();
}

// Turns Git's empty field, such as the upstream of a branch that has none, into no value.
std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Plain comparisons do not depend on the locale and take negative char values, which std::isspace
// does not.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Unlike split, runs of whitespace count as one separator and an empty text gives no words at all.
std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Number of entries in `git status --porcelain=v1 -z` output, or 0 when it does not run.
std::uint32_t dirty_count(const std::string& dir) {
  // `--untracked-files=all` lists each untracked file and not just its folder, so a new folder
  // with three files gives three entries.
  try {
    // No optional locks: a query must not take the index lock from an operation running on
    // the same repository at the same time.
    const CapturedOutput out = run_git_output(
        dir, {"--no-optional-locks", "status", "--porcelain=v1", "-z", "--untracked-files=all"});
    if (!out.success) return 0;
    return static_cast<std::uint32_t>(parse_status_z(out.out).size());
  } catch (const CommandError&) {
    return 0;
  }
}

}  // namespace

// Unknown values are written as null, so every key is present in the object.
void to_json(Json& j, const GitLensSummary& s) {
  j = Json::object();
  j["rootPath"] = s.root_path;
  j["gitRoot"] = s.git_root ? Json(*s.git_root) : Json(nullptr);
  j["repoName"] = s.repo_name;
  j["isGitRepo"] = s.is_git_repo;
  j["branch"] = s.branch ? Json(*s.branch) : Json(nullptr);
  j["upstream"] = s.upstream ? Json(*s.upstream) : Json(nullptr);
  j["head"] = s.head ? Json(*s.head) : Json(nullptr);
  j["authorName"] = s.author_name ? Json(*s.author_name) : Json(nullptr);
  j["ahead"] = s.ahead;
  j["behind"] = s.behind;
  j["dirtyCount"] = s.dirty_count;
}

void to_json(Json& j, const GitLensBranch& b) {
  j = Json::object();
  j["name"] = b.name;
  j["fullName"] = b.full_name;
  j["isCurrent"] = b.is_current;
  j["isRemote"] = b.is_remote;
  j["upstream"] = b.upstream ? Json(*b.upstream) : Json(nullptr);
  j["head"] = b.head;
}

void to_json(Json& j, const GitLensCommit& c) {
  j = Json::object();
  j["hash"] = c.hash;
  j["shortHash"] = c.short_hash;
  j["parents"] = c.parents;
  j["authorName"] = c.author_name;
  j["authorEmail"] = c.author_email;
  j["relativeTime"] = c.relative_time;
  j["subject"] = c.subject;
  j["refs"] = c.refs;
}

// "/work/app" gives "app", and a path without a slash is taken whole. A path ending in "/" has an
// empty last part and gives the fallback.
std::string last_component(const std::string& path, const std::string& fallback) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? fallback : utf8_lossy(name);
}

// On a detached HEAD there is no branch name to show; the abbreviated commit hash is the
// substitute, so the result is not always a branch.
std::optional<std::string> current_branch_name(const std::string& dir) {
  if (auto name = git_text(dir, {"branch", "--show-current"})) return name;
  return git_text(dir, {"rev-parse", "--short", "HEAD"});
}

GitLensSummary git_lens_summary(const std::string& project_path) {
  GitLensSummary s;
  s.root_path = normalize_root(project_path);
  s.git_root = find_git_root(s.root_path);
  s.repo_name = last_component(s.git_root ? *s.git_root : s.root_path, "Repository");
  // Outside a repository the summary ends here: it carries the path and the folder's name, and the
  // remaining fields keep their initial values.
  if (!s.git_root) return s;
  s.is_git_repo = true;
  const std::string& dir = s.root_path;
  // The left count is the commits only the upstream has, the right count those only HEAD has. An
  // output of "2\t5" therefore means behind 2 and ahead 5. Without an upstream the query fails and
  // both counts keep their initial values.
  if (auto counts = git_text(dir, {"rev-list", "--left-right", "--count", "@{u}...HEAD"})) {
    const auto words = split_whitespace(*counts);
    if (!words.empty()) s.behind = parse_count(words[0]);
    if (words.size() > 1) s.ahead = parse_count(words[1]);
  }
  s.dirty_count = dirty_count(dir);
  s.branch = current_branch_name(dir);
  s.upstream = git_text(dir, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
  s.head = git_text(dir, {"rev-parse", "--short", "HEAD"});
  s.author_name = git_text(dir, {"config", "user.name"});
  return s;
}

std::vector<GitLensBranch> parse_branches(std::string_view out, std::string_view current) {
  std::vector<GitLensBranch> branches;
  for (std::string_view line : split(out, '\n')) {
    // Tolerates lines that end in CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Ref names cannot contain control characters, so 0x1f never splits one.
    const auto fields = split(line, '\x1f');
    GitLensBranch b;
    b.name = field(fields, 0);
    b.head = field(fields, 1);
    b.upstream = non_empty(field(fields, 2));
    b.full_name = field(fields, 3);
    if (b.name.size() > 4 && b.name.ends_with("/HEAD")) continue;
    if (b.name.empty() && b.full_name.empty()) continue;
    // Decided on the full name, because a local branch may also be called "origin/main" in its
    // short form.
    b.is_remote = b.full_name.size() >= 13 && b.full_name.starts_with("refs/remotes/");
    b.is_current = b.name == current;
    branches.push_back(std::move(b));
  }
  std::stable_sort(branches.begin(), branches.end(),
                   [](const GitLensBranch& a, const GitLensBranch& b) {
                     // The current branch comes first, then local before remote, then byte order
                     // of the names. With "work" current, the order is "work", "api",
                     // "origin/api".
                     if (a.is_current != b.is_current) return a.is_current;
                     if (a.is_remote != b.is_remote) return !a.is_remote;
                     return a.name < b.name;
                   });
  return branches;
}

std::vector<GitLensBranch> git_lens_branches(const GitRepo& repo) {
  // On a detached HEAD this is a commit hash, which normally matches no branch name, so no entry
  // is marked current.
  const std::string current = current_branch_name(repo.dir).value_or("");
  // The format's four fields stand in the order of the indexes parse_branches reads: name, hash,
  // upstream, full name. for-each-ref writes the separator byte as %1f, where log needs %x1f.
  const std::string out = git_command_text(
      repo.dir,
      {"for-each-ref",
       "--format=%(refname:short)%1f%(objectname:short)%1f%(upstream:short)%1f%(refname)",
       "refs/heads", "refs/remotes"},
      "Failed to list branches");
  return parse_branches(out, current);
}

// No limit gives 120, 0 gives 1 and 900 gives 500.
std::uint32_t commit_count(std::optional<std::uint32_t> limit) {
  return std::clamp<std::uint32_t>(limit.value_or(120), 1, 500);
}

std::vector<GitLensCommit> parse_commits(std::string_view out) {
  std::vector<GitLensCommit> commits;
  for (std::string_view raw : split(out, '\x1e')) {
    // Git puts a newline between commits, so each record after the first begins with one; trimming
    // removes it. The piece after the last separator is then empty and is skipped.
    const std::string record = trim_unicode(raw);
    if (record.empty()) continue;
    const auto fields = split(record, '\x1f');
    GitLensCommit c;
    c.hash = field(fields, 0);
    // A fixed cut of seven characters, not Git's own abbreviation, so it can be shorter than the
    // head in the summary.
    c.short_hash = c.hash.substr(0, 7);
    // A root commit has no parents and gives an empty list; a merge gives two or more.
    c.parents = split_whitespace(field(fields, 1));
    c.author_name = field(fields, 2);
    c.author_email = field(fields, 3);
    c.relative_time = field(fields, 4);
    c.subject = field(fields, 5);
    const std::string decorations = field(fields, 6);
    for (std::string_view piece : split(decorations, ',')) {
      const std::string ref = trim_unicode(piece);
      // A bare "HEAD" appears when HEAD is detached and names no branch. "HEAD -> main" is a
      // different text and goes on to clean_ref_name.
      if (ref.empty() || ref == "HEAD") continue;
      c.refs.push_back(clean_ref_name(ref));
    }
    commits.push_back(std::move(c));
  }
  return commits;
}

std::vector<GitLensCommit> git_lens_commits(const GitRepo& repo, bool all_branches,
                                            std::optional<std::uint32_t> limit) {
  std::vector<std::string> args = {"log"};
  // Without --all the history starts from HEAD only.
  if (all_branches) args.emplace_back("--all");
  // The seven fields must keep the order of the indexes in parse_commits, with %x1e closing each
  // record. --topo-order shows no parent before all its children.
  args.insert(args.end(), {"--topo-order", "--date=relative",
                           "--pretty=format:%H%x1f%P%x1f%an%x1f%ae%x1f%cr%x1f%s%x1f%D%x1e", "-n",
                           std::to_string(commit_count(limit))});
  // The whole output is decoded once; parsing then works on valid UTF-8.
  return parse_commits(git_command_text(repo.dir, args, "Failed to read commit history"));
}

namespace {

struct RootArgs {
  std::string root_path;
};

struct CommitsArgs {
  std::string root_path;
  bool all_branches = false;
  // May be absent; commit_count supplies the default and the bounds.
  std::optional<std::uint32_t> limit;
};

template <typename T>
Json to_array(const std::vector<T>& items) {
  // Starts as an explicit array so that an empty list is sent as [] and not null. Each item is
  // converted by the to_json overload for its type.
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

}  // namespace

CommandGroup git_query_commands() {
  // These queries only read, so they take no repository turn and may run while an operation is
  // changing the same repository.
  constexpr auto Worker = CommandThread::Worker;
  return {
      {
          command<RootArgs>({"git_lens_summary", Worker, "GitLensSummary"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const RootArgs& a) { return git_lens_summary(a.root_path); }),
          command<RootArgs>({"git_lens_branches", Worker, "GitLensBranch[]"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const RootArgs& a) {
                              // Unlike the summary, which accepts a plain folder path, this goes
                              // through open_git_repo first.
                              return to_array(git_lens_branches(open_git_repo(a.root_path)));
                            }),
          command<CommitsArgs>({"git_lens_commits", Worker, "GitLensCommit[]"},
                               {{"rootPath", &CommitsArgs::root_path},
                                {"allBranches", &CommitsArgs::all_branches},
                                {"limit", &CommitsArgs::limit}},
                               [](const CommitsArgs& a) {
                                 return to_array(git_lens_commits(open_git_repo(a.root_path),
                                                                  a.all_branches, a.limit));
                               }),
      },
      {
          {"GitLensSummary",
           {{"rootPath", "string"},
            {"gitRoot", "string?"},
            {"repoName", "string"},
            {"isGitRepo", "boolean"},
            {"branch", "string?"},
            {"upstream", "string?"},
            {"head", "string?"},
            {"authorName", "string?"},
            {"ahead", "number"},
            {"behind", "number"},
            {"dirtyCount", "number"}}},
          {"GitLensBranch",
           {{"name", "string"},
            {"fullName", "string"},
            {"isCurrent", "boolean"},
            {"isRemote", "boolean"},
            {"upstream", "string?"},
            {"head", "string"}}},
          {"GitLensCommit",
           {{"hash", "string"},
            {"shortHash", "string"},
            {"parents", "string[]"},
            {"authorName", "string"},
            {"authorEmail", "string"},
            {"relativeTime", "string"},
            {"subject", "string"},
            {"refs", "string[]"}}},
      },
  };
}

}  // namespace kelvra
