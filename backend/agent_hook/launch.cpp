/*
 * Builds the command line that makes an agent report its events for one run. find_real_program
 * first locates the agent behind the launcher of the same name, then launch_arguments adds the
 * hook settings to the user's arguments. For claude it takes out the user's --settings, has
 * claude_settings merge the hooks into them and puts the result in front; for codex it prepends a
 * notify override. Whatever cannot be merged leads back to the user's arguments unchanged. Nothing
 * here keeps state or writes a file.
 */
#include "agent_hook/launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kelvra::agent_hook {
namespace {

using Json = nlohmann::ordered_json;

// A path that cannot be resolved comes back as it was, so the comparisons below still work on
// plain text.
std::string resolved(const std::string& path) {
  std::array<char, PATH_MAX> buf{};
  if (::realpath(path.c_str(), buf.data()) == nullptr) return path;
  return buf.data();
}

// stat follows links, so a link to a program passes. The regular-file test keeps out folders,
// whose execute bit only means they can be entered.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Claude Code's subcommands: they run no interactive session, and some refuse options
// they do not know.
constexpr std::array<const char*, 24> kClaudeSubcommands = {
    "accept-program", "agents",      "attach",  "auth",    "auto-mode",   "doctor",
    "gateway",        "import",      "install", "logs",    "mcp",         "plugin",
    "plugins",        "purge",       "respawn", "rm",      "setup-token", "stop",
    "kill",           "ultrareview", "update",  "upgrade", "config",      "migrate-installer"};

// Only the first argument counts: in `-p update` the word is not taken for a subcommand.
bool is_claude_subcommand(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  for (const char* name : kClaudeSubcommands) {
    if (args.front() == name) return true;
  }
  return false;
}

// The text a --settings value stands for: JSON given inline, else the file it names.
std::string settings_text(const std::string& value) {
  const auto first = value.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && value[first] == '{') return value;
  std::ifstream in(value, std::ios::binary);
  // An unreadable file gives empty text, which launch_arguments takes as a reason to leave the
  // arguments alone.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A TOML basic string.
std::string toml_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

const std::vector<std::string> kClaudeEvents = {
    "SessionStart", "UserPromptSubmit", "PreToolUse", "PermissionRequest", "Notification",
    "Stop",         "SubagentStop",     "SessionEnd"};

// Nothing is special to the shell inside single quotes except the quote itself. It is written by
// closing the string, adding an escaped quote and opening it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::optional<std::string> find_real_program(const std::string& name, const std::string& path_var,
                                             const std::string& skip_dir, const std::string& self) {
  // As in a shell, a name with a slash is a path and is not looked up in PATH.
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const std::string skip = skip_dir.empty() ? std::string() : resolved(skip_dir);
  const std::string me = self.empty() ? std::string() : resolved(self);
  std::size_t start = 0;
  // The <= lets a trailing colon count as a last empty entry: for "/a:" the second round starts at
  // 3, the size, and searches the current folder. start then becomes 4 and the loop ends.
  while (start <= path_var.size()) {
    std::size_t end = path_var.find(':', start);
    if (end == std::string::npos) end = path_var.size();
    // An empty entry is the current folder, as for the shell.
    std::string dir = path_var.substr(start, end - start);
    if (dir.empty()) dir = ".";
    start = end + 1;
    // Both sides are resolved, so the launchers' folder is skipped even when PATH spells it
    // differently or reaches it through a link.
    if (!skip.empty() && resolved(dir) == skip) continue;
    const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
    if (!is_executable_file(candidate)) continue;
    // A link to this executable in some other folder would otherwise be run as the real agent and
    // start the launcher again, without end.
    if (!me.empty() && resolved(candidate) == me) continue;
    return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> claude_settings(const std::string& hook_program,
                                           const std::string& user_settings) {
  Json settings = Json::object();
  if (!user_settings.empty()) {
    settings = Json::parse(user_settings, nullptr, false);
    // Text that does not parse ends here too, since a discarded value is no object.
    if (!settings.is_object()) return std::nullopt;
  }
  // This reference stays valid only while settings gets no further keys: ordered_json keeps its
  // members in a vector, which may move when it grows.
  Json& hooks = settings["hooks"];
  if (!hooks.is_object()) hooks = Json::object();
  for (const auto& event : kClaudeEvents) {
    Json entry = {
        {"hooks", Json::array({{{"type", "command"},
                                {"command", shell_quote(hook_program) + " hook claude " + event},
                                {"timeout", 600}}})}};
    // Tool events are matched by tool name; an empty matcher takes every tool.
    if (event == "PreToolUse" || event == "PermissionRequest") entry["matcher"] = "";
    // Our entry goes after any the user has for the same event, so their own hooks stay in place.
    Json& list = hooks[event];
    if (!list.is_array()) list = Json::array();
    list.push_back(std::move(entry));
  }
  return settings.dump();
}

std::vector<std::string> launch_arguments(const std::string& agent,
                                          const std::vector<std::string>& args,
                                          const std::string& hook_program) {
  if (agent == "claude") {
    if (is_claude_subcommand(args)) return args;
    std::vector<std::string> out;
    // If --settings is given more than once, the last one replaces the earlier ones.
    std::string user;
    bool given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // What follows "--" is no option, so it is copied as it stands, and a --settings there is
      // not read.
      if (a == "--") {
        out.insert(out.end(), args.begin() + static_cast<long>(i), args.end());
        break;
      }
      // A --settings at the very end has no value; it fails this test and is passed on like other
      // arguments.
      if (a == "--settings" && i + 1 < args.size()) {
        user = settings_text(args[++i]);
        given = true;
        continue;
      }
      if (a.rfind("--settings=", 0) == 0) {
        // 11 is the length of "--settings=".
        user = settings_text(a.substr(11));
        given = true;
        continue;
      }
      out.push_back(a);
    }
    // An empty `user` is merged as if no settings were given. That is why `given` is checked as
    // well: a settings file that could not be read must not be silently dropped from the command
    // line.
    const auto merged = claude_settings(hook_program, user);
    // Settings of the user's that cannot be read as an object are theirs to keep as given.
    if (!merged || (given && user.empty())) return args;
    // Placed first so that the option stands before any "--". `--settings={} hi` thus becomes
    // --settings, the merged JSON, hi.
    out.insert(out.begin(), {"--settings", *merged});
    return out;
  }
  if (agent == "codex") {
    // Codex runs its `notify` program with a JSON description at the end of each turn.
    std::vector<std::string> out = {
        "-c", "notify=[" + toml_string(hook_program) + ", \"hook\", \"codex\", \"notify\"]"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
  }
  return args;
}

}  // namespace kelvra::agent_hook
