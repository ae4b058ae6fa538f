/*
 * Lists conflicted files, reads the versions of one file, and settles it by taking a side or
 * writing a resolved text. Work on a single file goes through check_conflicted first, which vets
 * the path and asks Git for the stages it holds now; those stages then decide what is read or
 * whether a side means deletion. Both ways of settling end by updating the index, which is what
 * clears the conflict. The commands at the end wrap these functions, and those that change the
 * repository take its turn before they look at its state.
 */
#include "git/git_conflicts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/errors.h"
#include "common/text.h"
#include "git/git_operation.h"
#include "git/worktree_file.h"
#include "process/cancel_token.h"
#include "project/path_safety.h"

namespace kelvra {
namespace {

// Git in the repository root with every path taken literally.
CapturedOutput git_literal(const GitRepo& repo, std::vector<std::string> args,
                           const RunOptions& options = {}) {
  // The option belongs to git itself and must stand before the subcommand: {"add", "--", path}
  // becomes `--literal-pathspecs add -- path`.
  args.insert(args.begin(), "--literal-pathspecs");
  return run_git_output(repo.root, args, options);
}

// Stages the file; Git's refusal is an error with its text.
void add_file(const GitRepo& repo, const std::string& file_path) {
  // "--" so that a path beginning with "-" is a path, never an option of add.
  const CapturedOutput out = git_literal(repo, {"add", "--", file_path});
  if (!out.success) {
    throw CommandError("Failed to run git add: " + trim_unicode(utf8_lossy(out.err)));
  }
}

// The path checks every command on one conflicted file makes first; returns the stages Git
// holds for it.
std::vector<int> check_conflicted(const GitRepo& repo, const std::string& file_path) {
  // Both path checks come before Git is asked about the path. Callers can rely on a non-empty
  // result, since an empty one throws here.
  check_file_path(file_path);
  ensure_inside_root(repo.root, file_path);
  std::vector<int> stages = unmerged_stages(repo, file_path);
  if (stages.empty()) throw CommandError("File is not conflicted");
  return stages;
}

bool has(const std::vector<int>& stages, int n) {
  return std::find(stages.begin(), stages.end(), n) != stages.end();
}

// The text of stage `n`, read by one `git show` stopped as soon as its output passes the
// limit, so that a huge blob is never held whole. Nothing when Git has no such stage or
// cannot start.
std::optional<std::string> stage_text(const GitRepo& repo, const std::string& file_path, int n) {
  // Cancelled only by the size check below, which is how the callback stops Git in the middle of
  // its output.
  CancelToken too_large;
  std::size_t received = 0;
  RunOptions options;
  options.cancel = &too_large;
  options.on_output = [&](OutputStream stream, std::string_view piece) {
    // Error output does not count towards the limit. Exactly 8 MiB of text passes; one byte more
    // cancels the run.
    if (stream != OutputStream::Out) return;
    received += piece.size();
    if (received > kConflictTextLimit) too_large.cancel();
  };
  CapturedOutput out;
  try {
    // ":2:src/a.txt" names stage 2 of that path from the repository root. It is an object name and
    // not a pathspec, so git_literal is not needed.
    out = run_git_output(repo.root, {"show", ":" + std::to_string(n) + ":" + file_path}, options);
  } catch (const Cancelled&) {
    // The token is local to this call, so a cancelled run can only mean that the limit was passed.
    throw CommandError(kConflictTooLargeText);
  } catch (const CommandError&) {
    return std::nullopt;  // Git could not start: no stage
  }
  if (!out.success) return std::nullopt;
  // Git may finish before the cancellation takes effect, so the collected size is checked as well.
  if (out.out.size() > kConflictTextLimit) throw CommandError(kConflictTooLargeText);
  return utf8_lossy(std::move(out.out));
}

}  // namespace

// A missing stage becomes null, which keeps it apart from an empty string, the text of an empty
// file.
void to_json(Json& j, const ConflictStages& s) {
  j = Json::object();
  j["base"] = s.base ? Json(*s.base) : Json(nullptr);
  j["ours"] = s.ours ? Json(*s.ours) : Json(nullptr);
  j["theirs"] = s.theirs ? Json(*s.theirs) : Json(nullptr);
  j["merged"] = s.merged;
}

std::vector<std::string> conflicted_files(const GitRepo& repo) {
  const CapturedOutput out =
      run_git_output(repo.root, {"diff", "--name-only", "-z", "--diff-filter=U"});
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < out.out.size()) {
    auto end = out.out.find('\0', start);
    // A last path without its closing NUL is still taken, up to the end of the output.
    if (end == std::string::npos) end = out.out.size();
    if (end > start)
      paths.push_back(utf8_lossy(std::string_view(out.out).substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

std::vector<int> unmerged_stages(const GitRepo& repo, const std::string& file_path) {
  // "<mode> <object> <stage>\t<path>" per entry, NUL-ended. A literal pathspec of a folder
  // also matches the files in it, so only entries naming exactly this path count.
  const CapturedOutput out = git_literal(repo, {"ls-files", "--unmerged", "-z", "--", file_path});
  std::vector<int> stages;
  // A failed listing looks the same as no stages, so check_conflicted reports it as "File is not
  // conflicted".
  if (!out.success) return stages;
  std::size_t start = 0;
  while (start < out.out.size()) {
    auto end = out.out.find('\0', start);
    if (end == std::string::npos) end = out.out.size();
    const std::string_view entry = std::string_view(out.out).substr(start, end - start);
    start = end + 1;
    const auto tab = entry.find('\t');
    // The stage digit stands right before the tab and a space before the digit, so at least two
    // characters must precede the tab for the reads below to stay in range. For "100644 <object>
    // 2\tsrc/a.txt" they read '2' and ' '.
    if (tab == std::string_view::npos || tab < 2 || entry.substr(tab + 1) != file_path) continue;
    const char stage = entry[tab - 1];
    if (stage >= '1' && stage <= '3' && entry[tab - 2] == ' ' && !has(stages, stage - '0')) {
      stages.push_back(stage - '0');
    }
  }
  // Sorted so that the result does not depend on the order of Git's entries.
  std::sort(stages.begin(), stages.end());
  return stages;
}

ConflictStages file_stages(const GitRepo& repo, const std::string& file_path) {
  const std::vector<int> present = check_conflicted(repo, file_path);
  ConflictStages stages;
  // Stage n belongs in slot n - 1: 1 is base, 2 is ours, 3 is theirs.
  std::optional<std::string>* slots[] = {&stages.base, &stages.ours, &stages.theirs};
  for (int n = 1; n <= 3; ++n) {
    // A stage that Git does not list stays empty without running `git show`; one that is listed
    // but cannot be shown stays empty too.
    if (has(present, n)) *slots[n - 1] = stage_text(repo, file_path, n);
  }
  std::string bytes;
  const int err = read_worktree_file(repo.root, file_path, bytes, kConflictTextLimit);
  // Tested before the general failure so that an oversized file gets the same text as an oversized
  // stage.
  if (err == EFBIG) throw CommandError(kConflictTooLargeText);
  if (err != 0) {
    throw CommandError("Failed to read file from disk: " + worktree_file_error_text(err));
  }
  // Stages are decoded lossily, but this text is refused instead: replacement characters put in
  // here could be written back to the file through resolve_conflict.
  if (!is_valid_utf8(bytes)) {
    throw CommandError("Failed to read file from disk: the file is not valid UTF-8 text");
  }
  stages.merged = std::move(bytes);
  return stages;
}

void accept_version(const GitRepo& repo, const std::string& file_path, int stage) {
  if (stage != 2 && stage != 3) throw CommandError("Stage must be 2 (ours) or 3 (theirs)");
  const std::vector<int> present = check_conflicted(repo, file_path);
  // With stages 1 and 2 present and stage 3 asked for, theirs has no version to check out.
  if (!has(present, stage)) {
    // That side deleted the file: taking it is deleting it.
    const CapturedOutput out = git_literal(repo, {"rm", "--quiet", "--", file_path});
    if (!out.success) {
      throw CommandError("Failed to remove file: " + trim_unicode(utf8_lossy(out.err)));
    }
    return;
  }
  // `checkout --ours` or `--theirs` writes only the work-tree file and leaves the index entries
  // unmerged; the add that follows replaces them with one resolved entry.
  const CapturedOutput out =
      git_literal(repo, {"checkout", stage == 2 ? "--ours" : "--theirs", "--", file_path});
  if (!out.success) {
    throw CommandError("Failed to checkout version: " + trim_unicode(utf8_lossy(out.err)));
  }
  add_file(repo, file_path);
}

void resolve_conflict(const GitRepo& repo, const std::string& file_path,
                      const std::string& content) {
  // Called for its errors alone; the stages do not matter when the whole text is replaced.
  check_conflicted(repo, file_path);
  // The write must come before the add, which stages whatever is on disk. If the write fails,
  // nothing is staged and the file stays conflicted.
  if (const int err = replace_worktree_file(repo.root, file_path, content); err != 0) {
    throw CommandError("Failed to write resolved file: " + worktree_file_error_text(err));
  }
  add_file(repo, file_path);
}

namespace {

struct RootArgs {
  std::string root_path;
};

struct FileArgs {
  std::string root_path;
  std::string file_path;
};

struct AcceptArgs {
  std::string root_path;
  std::string file_path;
  // The starting value 0 is no valid choice, so accept_version refuses it and no side is taken by
  // default.
  std::int32_t stage = 0;
};

struct ResolveArgs {
  std::string root_path;
  std::string file_path;
  std::string content;
};

}  // namespace

CommandGroup git_conflict_commands() {
  constexpr auto Worker = CommandThread::Worker;
  // Commands that change the repository are Queued and take its turn; those that only read are
  // Worker and do not wait for it.
  constexpr auto Queued = CommandThread::Queued;
  return {
      {
          command<RootArgs>(
              {"git_lens_conflicted_files", Worker, "string[]"},
              {{"rootPath", &RootArgs::root_path}},
              [](const RootArgs& a) { return Json(conflicted_files(open_git_repo(a.root_path))); }),
          command<FileArgs>(
              {"git_lens_file_stages", Worker, "ConflictStages"},
              {{"rootPath", &FileArgs::root_path}, {"filePath", &FileArgs::file_path}},
              [](const FileArgs& a) {
                return file_stages(open_git_repo(a.root_path), a.file_path);
              }),
          command<AcceptArgs>(
              {"git_lens_accept_version", Queued, "null"},
              {{"rootPath", &AcceptArgs::root_path},
               {"filePath", &AcceptArgs::file_path},
               {"stage", &AcceptArgs::stage}},
              [](const CommandContext& ctx, TaskControl& task, const AcceptArgs& a) {
                const GitRepo repo = open_git_repo(a.root_path);
                // The cancel token covers the wait for the turn; accept_version is not given it.
                // The conflict check runs inside the turn, so it sees what earlier operations left
                // behind.
                const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                accept_version(repo, a.file_path, a.stage);
              }),
          command<ResolveArgs>(
              {"git_lens_resolve_conflict", Queued, "null"},
              {{"rootPath", &ResolveArgs::root_path},
               {"filePath", &ResolveArgs::file_path},
               {"content", &ResolveArgs::content}},
              [](const CommandContext& ctx, TaskControl& task, const ResolveArgs& a) {
                const GitRepo repo = open_git_repo(a.root_path);
                const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                resolve_conflict(repo, a.file_path, a.content);
              }),
          command<RootArgs>({"git_lens_commit_merge", Queued, "OperationResult"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const CommandContext& ctx, TaskControl& task, const RootArgs& a) {
                              const GitRepo repo = open_git_repo(a.root_path);
                              const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                              // Which operation to complete is determined while the turn is held,
                              // so another one holding turns cannot change it in between.
                              return complete_operation(repo);
                            }),
          command<RootArgs>(
              {"git_lens_operation", Worker, "string?"}, {{"rootPath", &RootArgs::root_path}},
              [](const RootArgs& a) { return operation_in_progress(open_git_repo(a.root_path)); }),
          command<RootArgs>({"git_lens_abort_operation", Queued, "OperationResult"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const CommandContext& ctx, TaskControl& task, const RootArgs& a) {
                              const GitRepo repo = open_git_repo(a.root_path);
                              const auto turn = take_repo_turn(ctx, repo, &task.cancel_token());
                              return abort_operation(repo);
                            }),
      },
      {
          {"ConflictStages",
           {{"base", "string?"}, {"ours", "string?"}, {"theirs", "string?"}, {"merged", "string"}}},
      },
  };
}

}  // namespace kelvra
