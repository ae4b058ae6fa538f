/*
 * Runs Git for callers that need a probe, a listing or an operation result, and resolves project
 * paths to canonical directories. The helpers differ in how they treat failure: a probe turns it
 * into an empty optional, a listing throws it, and an operation returns it with Git's output.
 * Paths go through realpath, so different spellings of one folder give the same string.
 */
#include "git/git_runner.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "common/errors.h"
#include "common/text.h"

namespace kelvra {
namespace {

// realpath(3) into a std::string; nothing (with errno set) on failure.
std::optional<std::string> canonical_path(const std::string& path) {
  // c_str() would stop at an embedded NUL and resolve a shorter path than the one given. errno is
  // set because normalize_root reports it.
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace

void to_json(Json& j, const OperationResult& r) {
  j = Json::object();
  j["success"] = r.success;
  j["stdout"] = r.out;
  j["stderr"] = r.err;
}

OperationResult operation_result_from_output(const CapturedOutput& output) {
  return {output.success, trim_unicode(utf8_lossy(output.out)),
          trim_unicode(utf8_lossy(output.err))};
}

std::optional<std::string> git_text(const std::string& cwd, const std::vector<std::string>& args) {
  CapturedOutput output;
  try {
    output = run_git_output(cwd, args);
  } catch (const CommandError&) {
    return std::nullopt;
  }
  if (!output.success) return std::nullopt;
  std::string text = trim_unicode(utf8_lossy(output.out));
  // A setting that exists but is empty therefore looks the same as one that is missing.
  if (text.empty()) return std::nullopt;
  return text;
}

std::string git_command_text(const std::string& cwd, const std::vector<std::string>& args,
                             const std::string& fallback) {
  const CapturedOutput output = run_git_output(cwd, args);
  if (!output.success) {
    std::string err = trim_unicode(utf8_lossy(output.err));
    // Git's own message wins; the fallback serves only when standard error is blank after
    // trimming.
    throw CommandError(err.empty() ? fallback : err);
  }
  return trim_unicode(utf8_lossy(output.out));
}

std::string normalize_root(const std::string& path) {
  auto canonical = canonical_path(path);
  if (!canonical) throw_os_error(errno);
  struct stat st;
  if (stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw CommandError("Project path is not a directory");
  }
  return *canonical;
}

std::optional<std::string> find_git_root(const std::string& path) {
  CapturedOutput output;
  try {
    output = run_git_output(path, {"rev-parse", "--show-toplevel"});
  } catch (const CommandError&) {
    return std::nullopt;
  }
  if (!output.success) return std::nullopt;
  // Git prints the path and one line break. Only that line break is removed, so a folder
  // whose name ends in a blank keeps it.
  std::string root = output.out;
  if (!root.empty() && root.back() == '\n') root.pop_back();
  // Trimming serves only this blank test; the untrimmed path is what gets resolved.
  if (trim_unicode(root).empty()) return std::nullopt;
  return canonical_path(root);
}

OperationResult run_git_operation(const std::string& project_path,
                                  const std::vector<std::string>& args) {
  // This is the project directory, which may lie below the work tree's root, so relative paths in
  // the arguments start there. No queue turn is taken here.
  const std::string root = normalize_root(project_path);
  if (!find_git_root(root)) throw CommandError("Project is not a git repository");
  return operation_result_from_output(run_git_output(root, args));
}

}  // namespace kelvra
