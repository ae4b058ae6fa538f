/*
 * Turns Git's worktree listing into records and finds or creates the folder for a branch. Listing
 * runs git in the canonical reference directory, and the parser compares canonical paths with that
 * same string to mark the current entry. Creation lists twice: first to return a worktree that
 * already has the branch, and after the add to fetch the new record as Git reports it. In between,
 * the branch must exist as a reference and a free sibling path is chosen.
 */
#include "git/git_worktrees.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_args.h"
#include "git/git_queries.h"
#include "git/git_runner.h"

namespace kelvra {
namespace {

// realpath needs the path to exist, so a worktree whose folder was deleted gives none. A NUL is
// refused first because c_str() would end there and a shorter, different path would be resolved.
std::optional<std::string> canonical(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Anything at `path`, a link included whether or not it leads anywhere (a dangling link or
// a loop is in the way as much as a file is).
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the exact reference `ref` exists (no revision syntax: "main~1" or "@" name no
// reference).
bool ref_exists(const std::string& root, const std::string& ref) {
  return run_git_output(root, {"show-ref", "--verify", "--quiet", "--", ref}).success;
}

bool slug_keeps(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

struct Pending {
  std::string path;
  std::string head;
  std::string branch;
  bool bare = false;
  bool detached = false;
};

}  // namespace

void to_json(Json& j, const GitLensWorktree& w) {
  j = Json::object();
  j["path"] = w.path;
  j["branch"] = w.branch ? Json(*w.branch) : Json(nullptr);
  j["head"] = w.head ? Json(*w.head) : Json(nullptr);
  j["isCurrent"] = w.is_current;
  j["isBare"] = w.is_bare;
  j["isDetached"] = w.is_detached;
}

// Gathers attributes in `p` until finish() makes a record of them: "worktree /r", "HEAD
// 0123456789", "detached" and an empty field give path /r, head 0123456 and no branch. Attributes
// not matched below, such as "locked", are skipped.
std::vector<GitLensWorktree> parse_worktrees_z(std::string_view out,
                                               const std::string& reference_dir) {
  std::vector<GitLensWorktree> list;
  Pending p;
  auto finish = [&] {
    if (p.path.empty()) return;
    GitLensWorktree w;
    w.path = utf8_lossy(p.path);
    if (!p.head.empty()) w.head = utf8_lossy(p.head.substr(0, 7));
    if (!p.branch.empty()) w.branch = p.branch;
    // Uses the raw bytes rather than w.path, because replaced invalid UTF-8 would name a different
    // folder.
    const auto canon = canonical(p.path);
    w.is_current = canon && *canon == reference_dir;
    w.is_bare = p.bare;
    w.is_detached = p.detached;
    list.push_back(std::move(w));
    // Without the reset a detached or bare entry would inherit the branch or flags of the one
    // before.
    p = Pending{};
  };
  // Each attribute ends with NUL; an empty field ends an entry.
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\0', start);
    // A last field lacking its NUL runs to the end of the output; start then becomes size + 1 and
    // the loop stops.
    if (end == std::string_view::npos) end = out.size();
    const std::string_view line = out.substr(start, end - start);
    start = end + 1;
    if (trim_unicode(line).empty()) {
      finish();
    } else if (line.starts_with("worktree ")) {
      // Also closes the previous entry when no empty field came between; otherwise its path would
      // be overwritten and the record lost.
      finish();
      p.path = std::string(line.substr(9));
    } else if (line.starts_with("HEAD ")) {
      p.head = std::string(line.substr(5));
    } else if (line.starts_with("branch ")) {
      p.branch = clean_ref_name(utf8_lossy(line.substr(7)));
    } else if (line == "bare") {
      p.bare = true;
    } else if (line == "detached") {
      p.detached = true;
    }
  }
  finish();
  return list;
}

std::vector<GitLensWorktree> list_git_worktrees(const std::string& reference_dir) {
  const std::string dir = canonical(reference_dir).value_or(reference_dir);
  const CapturedOutput out = run_git_output(dir, {"worktree", "list", "--porcelain", "-z"});
  if (!out.success) {
    const std::string err = trim_unicode(utf8_lossy(out.err));
    throw CommandError(err.empty() ? "Failed to list worktrees" : err);
  }
  return parse_worktrees_z(out.out, dir);
}

// Walks whole characters, so a two-byte é becomes one hyphen, not two. Inner runs stay: a/é/b
// gives a---b, while fix/é gives fix-- and is trimmed to fix. Different names can share a slug
// (a/b and a-b), which ensure_worktree settles with a number.
std::string worktree_slug(std::string_view local_name) {
  const std::string text = utf8_lossy(local_name);
  std::string slug;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length of this character's UTF-8 sequence (the text is valid UTF-8 now).
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    slug += len == 1 && slug_keeps(c) ? static_cast<char>(c) : '-';
    i += len;
  }
  const auto first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "branch";
  return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

std::string worktree_local_name(const std::string& name, bool is_remote) {
  if (!is_remote) return name;
  const auto slash = name.find('/');
  // Splits at the first slash, so origin/feature/x gives feature/x and the slashes of the branch
  // itself survive.
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

GitLensWorktree ensure_worktree(const GitRepo& repo, const std::string& branch_name,
                                bool is_remote) {
  const std::string name = validate_git_arg(branch_name, "branch name");
  // The local name is passed to Git on its own (-b LOCAL), so it is checked on its own too:
  // "origin/-M" must not become the option -M.
  const std::string local = validate_git_arg(worktree_local_name(name, is_remote), "branch name");

  auto listed = list_git_worktrees(repo.root);
  // The full name is tried on the whole list before the local one, so an exact match wins over a
  // worktree that merely has the local branch. A detached or bare entry has no branch and matches
  // neither.
  for (const auto* wanted : {&name, &local}) {
    for (auto& w : listed) {
      if (w.branch == *wanted) return std::move(w);
    }
  }

  // Only a branch gets a worktree here: a revision such as "HEAD~0", ":/init" or "@" would
  // add a new detached worktree on every call, since no worktree ever has it as its branch.
  if (!ref_exists(repo.root, (is_remote ? "refs/remotes/" : "refs/heads/") + name)) {
    throw CommandError("Branch '" + name + "' was not found.");
  }

  const std::string repo_name = last_component(repo.root, "repo");
  const auto slash = repo.root.find_last_of('/');
  if (repo.root == "/" || slash == std::string::npos) {
    throw CommandError("Cannot determine worktree parent directory");
  }
  // For root /work/app the slash is at 5 and the parent is /work; for /app it is at 0 and the
  // parent stays empty, so that adding "/" does not give a double slash.
  const std::string parent = slash == 0 ? "" : utf8_lossy(repo.root.substr(0, slash));
  const std::string base = parent + "/" + repo_name + "-" + worktree_slug(local);
  std::string path = base;
  for (int n = 2; exists(path); ++n) path = base + "-" + std::to_string(n);

  std::vector<std::string> args = {"worktree", "add"};
  // A remote branch needs a new local branch to check out; naming just the remote one would leave
  // the worktree detached.
  if (is_remote) args.insert(args.end(), {"--track", "-b", local});
  args.insert(args.end(), {"--", path, name});
  const CapturedOutput out = run_git_output(repo.root, args);
  if (!out.success) {
    const std::string err = trim_unicode(utf8_lossy(out.err));
    throw CommandError(err.empty() ? "Failed to create worktree" : err);
  }
  for (auto& w : list_git_worktrees(repo.root)) {
    if (w.path == path) return std::move(w);
  }
  throw CommandError("Created worktree was not found");
}

namespace {

struct RootArgs {
  std::string root_path;
};

struct PathArgs {
  std::string path;
};

struct EnsureArgs {
  std::string root_path;
  std::string branch_name;
  bool is_remote = false;
};

Json to_array(const std::vector<GitLensWorktree>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

}  // namespace

CommandGroup git_worktree_commands() {
  constexpr auto Worker = CommandThread::Worker;
  constexpr auto Queued = CommandThread::Queued;
  return {
      {
          command<RootArgs>({"git_lens_worktrees", Worker, "GitLensWorktree[]"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const RootArgs& a) {
                              return to_array(list_git_worktrees(open_git_repo(a.root_path).dir));
                            }),
          command<PathArgs>({"list_git_worktrees", Worker, "GitLensWorktree[]"},
                            {{"path", &PathArgs::path}},
                            [](const PathArgs& a) { return to_array(list_git_worktrees(a.path)); }),
          command<EnsureArgs>(
              {"git_lens_ensure_worktree", Queued, "GitLensWorktree"},
              {{"rootPath", &EnsureArgs::root_path},
               {"branchName", &EnsureArgs::branch_name},
               {"isRemote", &EnsureArgs::is_remote}},
              [](const CommandContext& ctx, TaskControl& task, const EnsureArgs& a) {
                const GitRepo repo = open_git_repo(a.root_path);
                // `turn` lives until the lambda returns, so the search for an existing worktree,
                // the choice of a free path and the add happen within one turn.
                const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                return ensure_worktree(repo, a.branch_name, a.is_remote);
              }),
      },
      {
          {"GitLensWorktree",
           {{"path", "string"},
            {"branch", "string?"},
            {"head", "string?"},
            {"isCurrent", "boolean"},
            {"isBare", "boolean"},
            {"isDetached", "boolean"}}},
      },
  };
}

}  // namespace kelvra
