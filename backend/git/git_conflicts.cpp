#include "git/git_conflicts.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "common/errors.h"
#include "common/text.h"
#include "project/path_safety.h"
#include "storage/file_io.h"

namespace kelvra {
namespace {

// Stages the file; Git's refusal is an error with its text.
void add_file(const GitRepo& repo, const std::string& file_path) {
  // "--" so that a path beginning with "-" is a path, never an option of add.
  const CapturedOutput out = run_git_output(repo.root, {"add", "--", file_path});
  if (!out.success) {
    throw CommandError("Failed to run git add: " + trim_unicode(utf8_lossy(out.err)));
  }
}

}  // namespace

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
    if (end == std::string::npos) end = out.out.size();
    if (end > start)
      paths.push_back(utf8_lossy(std::string_view(out.out).substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

ConflictStages file_stages(const GitRepo& repo, const std::string& file_path) {
  const std::string disk_path = ensure_inside_root(repo.root, file_path);
  ConflictStages stages;
  std::optional<std::string>* slots[] = {&stages.base, &stages.ours, &stages.theirs};
  for (int n = 1; n <= 3; ++n) {
    try {
      const CapturedOutput out =
          run_git_output(repo.root, {"show", ":" + std::to_string(n) + ":" + file_path});
      if (out.success) *slots[n - 1] = utf8_lossy(out.out);
    } catch (const CommandError&) {
      // Git could not start: no stage.
    }
  }
  UniqueFd fd;
  int err = open_regular_file(disk_path, fd);
  std::string bytes;
  if (err == 0) err = read_all(fd.get(), bytes);
  if (err != 0) throw CommandError("Failed to read file from disk: " + file_error_text(err));
  if (!is_valid_utf8(bytes)) {
    throw CommandError("Failed to read file from disk: the file is not valid UTF-8 text");
  }
  stages.merged = std::move(bytes);
  return stages;
}

void accept_version(const GitRepo& repo, const std::string& file_path, int stage) {
  if (stage != 2 && stage != 3) throw CommandError("Stage must be 2 (ours) or 3 (theirs)");
  const CapturedOutput out =
      run_git_output(repo.root, {"checkout", stage == 2 ? "--ours" : "--theirs", "--", file_path});
  if (!out.success) {
    throw CommandError("Failed to checkout version: " + trim_unicode(utf8_lossy(out.err)));
  }
  add_file(repo, file_path);
}

void resolve_conflict(const GitRepo& repo, const std::string& file_path,
                      const std::string& content) {
  const std::string disk_path = ensure_inside_root(repo.root, file_path);
  UniqueFd fd(::open(disk_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  int err = fd.valid() ? 0 : errno;
  if (err == 0) err = write_all(fd.get(), content);
  if (err == 0) err = fd.close();
  if (err != 0) throw CommandError("Failed to write resolved file: " + os_error_text(err));
  add_file(repo, file_path);
}

OperationResult commit_merge(const GitRepo& repo) {
  return operation_result_from_output(run_git_output(repo.root, {"commit", "--no-edit"}));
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
          command<AcceptArgs>({"git_lens_accept_version", Worker, "null"},
                              {{"rootPath", &AcceptArgs::root_path},
                               {"filePath", &AcceptArgs::file_path},
                               {"stage", &AcceptArgs::stage}},
                              [](const CommandContext& ctx, const AcceptArgs& a) {
                                const GitRepo repo = open_git_repo(a.root_path);
                                const auto turn = git_repo_queue(ctx).wait_turn(repo.root);
                                accept_version(repo, a.file_path, a.stage);
                              }),
          command<ResolveArgs>({"git_lens_resolve_conflict", Worker, "null"},
                               {{"rootPath", &ResolveArgs::root_path},
                                {"filePath", &ResolveArgs::file_path},
                                {"content", &ResolveArgs::content}},
                               [](const CommandContext& ctx, const ResolveArgs& a) {
                                 const GitRepo repo = open_git_repo(a.root_path);
                                 const auto turn = git_repo_queue(ctx).wait_turn(repo.root);
                                 resolve_conflict(repo, a.file_path, a.content);
                               }),
          command<RootArgs>({"git_lens_commit_merge", Worker, "OperationResult"},
                            {{"rootPath", &RootArgs::root_path}},
                            [](const CommandContext& ctx, const RootArgs& a) {
                              const GitRepo repo = open_git_repo(a.root_path);
                              const auto turn = git_repo_queue(ctx).wait_turn(repo.root);
                              return commit_merge(repo);
                            }),
      },
      {
          {"ConflictStages",
           {{"base", "string?"}, {"ours", "string?"}, {"theirs", "string?"}, {"merged", "string"}}},
      },
  };
}

}  // namespace kelvra
