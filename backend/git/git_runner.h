#pragma once
// Git on top of the process runner: quiet probes, listings whose failure is reported,
// project paths turned into repository working directories, and the uniform result of
// state-changing Git commands.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "process/process_runner.h"

namespace kelvra {

// The result of a state-changing command as the page receives it. A failed run is a
// normal result (success false) that the page shows; it is not an error.
struct OperationResult {
  bool success = false;
  std::string out;  // decoded as lossy UTF-8 and trimmed
  std::string err;  // decoded as lossy UTF-8 and trimmed
};

// JSON keys in this order: success, stdout, stderr.
void to_json(Json& j, const OperationResult& r);

// Success flag from the wait status, both streams decoded and trimmed.
OperationResult operation_result_from_output(const CapturedOutput& output);

// A quiet probe: the trimmed standard output, or nothing when Git cannot start, fails, or
// prints only white space.
std::optional<std::string> git_text(const std::string& cwd, const std::vector<std::string>& args);

// A listing whose failure is reported: the trimmed standard output (possibly empty).
// Throws CommandError with the start error's text, with Git's trimmed standard error when
// it fails, or with `fallback` when it fails silently.
std::string git_command_text(const std::string& cwd, const std::vector<std::string>& args,
                             const std::string& fallback);

// The canonical directory of a project path (every link, "." and ".." resolved). Throws
// CommandError with the system's text when it cannot be resolved, or "Project path is not a
// directory".
std::string normalize_root(const std::string& path);

// The canonical root of the work tree that holds `path`, or nothing when `path` is not in
// one (or Git cannot run).
std::optional<std::string> find_git_root(const std::string& path);

// Runs a state-changing Git command in the canonical project directory. Throws
// CommandError for a bad path, "Project is not a git repository", or the start error's
// text; whatever Git itself does comes back as the result.
OperationResult run_git_operation(const std::string& project_path,
                                  const std::vector<std::string>& args);

}  // namespace kelvra
