#include "pty/pty_command.h"

#include <glib.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "common/errors.h"
#include "common/excerpt.h"
#include "common/gobject_ptr.h"
#include "common/text.h"
#include "pty/pty_state.h"
#include "storage/data_dir.h"

extern char** environ;

namespace kelvra {
namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether a shell may be given `file` as its history file: nothing there yet, or a regular
// file. A shell opens its history file at start-up before its first prompt, and would wait
// there for good on a FIFO (and fail on anything else).
bool may_hold_history(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The process environment as ordered NAME/value pairs; set() replaces in place or appends.
class EnvTable {
 public:
  EnvTable() {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      set(entry.substr(0, eq), entry.substr(eq + 1));
    }
  }
  void set(const std::string& name, const std::string& value) {
    for (auto& [n, v] : vars_) {
      if (n == name) {
        v = value;
        return;
      }
    }
    vars_.emplace_back(name, value);
  }
  std::optional<std::string> get(const std::string& name) const {
    for (const auto& [n, v] : vars_) {
      if (n == name) return v;
    }
    return std::nullopt;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    out.reserve(vars_.size());
    for (const auto& [n, v] : vars_) out.push_back(n + "=" + v);
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

// Terminal capabilities every session advertises, applied in this order.
constexpr std::pair<const char*, const char*> kTerminalEnv[] = {
    {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"},
    {"FORCE_COLOR", "1"},       {"LANG", "en_US.UTF-8"},
    {"LC_ALL", "en_US.UTF-8"},  {"CLICOLOR", "1"},
    {"CLICOLOR_FORCE", "1"},    {"LSCOLORS", "Gxfxcxdxbxegedabagacad"},
};

}  // namespace

const char* terminal_locale() {
  // en_US.UTF-8 where the system has it; otherwise C.UTF-8 (always present with glibc),
  // so shells do not warn at every start that the locale cannot be set.
  static const char* const chosen = [] {
    if (locale_t l = ::newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr)) {
      ::freelocale(l);
      return "en_US.UTF-8";
    }
    return "C.UTF-8";
  }();
  return chosen;
}

std::optional<std::string> default_shell_name() {
  if (const char* shell = std::getenv("SHELL")) return std::string(shell);
  for (const char* candidate : {"/bin/zsh", "/bin/bash", "/bin/sh"}) {
    if (exists(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

std::string choose_shell_program() {
  if (const char* configured = std::getenv("KELVRA_WORKSPACE_SHELL")) {
    std::string trimmed = trim_unicode(configured);
    if (!trimmed.empty()) return trimmed;
  }
  // An empty SHELL names no program; fall through to /bin/sh rather than fail to spawn "".
  if (auto shell = default_shell_name(); shell && !shell->empty()) return *shell;
  return "/bin/sh";
}

std::optional<std::string> find_program(const std::string& program, const std::string& path_var,
                                        const std::string& cwd) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    std::string candidate = program.front() == '/' ? program : join_path(cwd, program);
    if (exists(candidate)) return candidate;
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start <= path_var.size()) {
    std::size_t end = path_var.find(':', start);
    if (end == std::string::npos) end = path_var.size();
    const std::string dir = path_var.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = join_path(dir, program);
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::string home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && is_directory(home)) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      is_directory(found->pw_dir)) {
    return found->pw_dir;
  }
  return "/";
}

std::filesystem::path shell_history_file(const std::filesystem::path& data_dir,
                                         const std::string& folder) {
  std::error_code ec;
  std::string key = std::filesystem::canonical(folder, ec).string();
  if (ec) {
    key = folder;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
  }
  GCharPtr digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size()));
  return data_dir / "shell-history" / std::string(digest.get(), 32);
}

ShellCommand build_shell_command(const std::optional<std::string>& cwd, const SessionEnv* extra) {
  ShellCommand cmd;
  cmd.program = choose_shell_program();
  cmd.argv = {cmd.program, "-l"};

  EnvTable env;
  for (const auto& [name, value] : kTerminalEnv) {
    const bool locale = std::string_view(name) == "LANG" || std::string_view(name) == "LC_ALL";
    env.set(name, locale ? terminal_locale() : value);
  }
  if (cwd) {
    // A NUL would cut the folder short for chdir and HISTFILE alike.
    if (cwd->find('\0') != std::string::npos) throw CommandError("Invalid path");
    cmd.cwd = is_directory(*cwd) ? *cwd : home_directory();
    const char* home = std::getenv("HOME");
    env.set("HOME", home != nullptr ? home : "");
    if (const auto data_dir = app_data_dir()) {
      const auto file = shell_history_file(*data_dir, *cwd);
      std::error_code ec;
      std::filesystem::create_directories(file.parent_path(), ec);
      if (!ec) {
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
      }
      if (!ec && may_hold_history(file)) env.set("HISTFILE", utf8_lossy(file.string()));
    }
  } else {
    cmd.cwd = home_directory();
  }

  // The shell itself is looked up on the user's PATH, never in a folder the app put first.
  const std::string user_path = env.get("PATH").value_or("");
  if (extra != nullptr) {
    for (const auto& [name, value] : extra->vars) env.set(name, value);
    if (!extra->path_prefix.empty()) {
      env.set("PATH",
              user_path.empty() ? extra->path_prefix : extra->path_prefix + ":" + user_path);
    }
    if (!extra->prompt_command.empty()) {
      const auto own = env.get("PROMPT_COMMAND");
      env.set("PROMPT_COMMAND",
              own && !own->empty() ? extra->prompt_command + "; " + *own : extra->prompt_command);
    }
  }

  auto path = find_program(cmd.program, user_path, cmd.cwd);
  if (!path) {
    // (A program path is quoted whole up to the longest path the system takes.)
    throw CommandError("Unable to spawn " + text_excerpt(cmd.program, PATH_MAX) +
                       " because it doesn't exist on the filesystem and was not found in PATH");
  }
  cmd.path = std::move(*path);
  cmd.env = env.entries();
  return cmd;
}

}  // namespace kelvra
