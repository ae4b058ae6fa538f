/*
 * Answers questions about the built-in agent catalog: which program an identifier stands for, how
 * to install it, and which agent a running process belongs to. The JSON is parsed on the first
 * lookup into one constant Catalog, which the later lookups share. To judge a process,
 * agent_of_process tries its name, then its first word, and then, for a launcher, the word that
 * the launcher runs. An identifier without an entry gives nullopt, while a faulty catalog throws
 * at the first use.
 */
#include "agents/agent_catalog.h"

#include <map>
#include <set>
#include <stdexcept>

#include "agents/agents_json.h"

namespace kelvra {
namespace {

// The less<> comparison lets the maps and the set be searched with a string_view without building
// a string.
struct Catalog {
  std::map<std::string, std::string, std::less<>> executables;
  std::map<std::string, std::string, std::less<>> installers;
  // Program name to agent, and package name to agent.
  std::map<std::string, std::string, std::less<>> by_program;
  // Searched in catalog order, and the first package that matches decides.
  std::vector<std::pair<std::string, std::string>> packages;
  std::set<std::string, std::less<>> launchers;
};

Catalog parse_catalog() {
  // Wrong JSON, a missing key or an unknown setting throws from here, so a catalog entry must have
  // all four of id, executable, packages and installCommand, even where they are empty or null.
  const Json file = Json::parse(kAgentsCatalogJson);
  const Json& settings = file.at("settings");
  Catalog catalog;
  for (const Json& launcher : file.at("launchers"))
    catalog.launchers.insert(launcher.get<std::string>());
  for (const Json& agent : file.at("agents")) {
    const auto id = agent.at("id").get<std::string>();
    const auto executable = agent.at("executable").get<std::string>();
    // An agent with an empty executable gets no entry, so agent_executable gives nullopt for it.
    // Its packages and installer are still recorded.
    if (!executable.empty()) {
      // emplace keeps the first entry, so a repeated id or executable does not replace an earlier
      // one.
      catalog.executables.emplace(id, executable);
      catalog.by_program.emplace(executable, id);
    }
    for (const Json& package : agent.at("packages")) {
      catalog.packages.emplace_back(package.get<std::string>(), id);
    }
    const Json& install = agent.at("installCommand");
    if (!install.is_null()) {
      catalog.installers.emplace(id, expand_catalog_settings(install.get<std::string>(), settings));
    }
  }
  return catalog;
}

// Parsed once, on first use; the text is part of the program, so it cannot fail at run
// time once the tests pass.
const Catalog& catalog() {
  // The language runs this initialisation once even if several threads arrive together; afterwards
  // the catalog is only read, so no lock is needed.
  static const Catalog parsed = parse_catalog();
  return parsed;
}

template <typename Map>
std::optional<std::string> lookup(const Map& map, std::string_view key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The agent whose package `word` names: the package itself, with a version
// ("@google/gemini-cli@latest"), or a path into its installed folder.
std::optional<std::string> agent_of_package(std::string_view word) {
  for (const auto& [package, id] : catalog().packages) {
    if (word == package) return id;
    // The character after the name must be '@'. "@google/gemini-cli@latest" matches
    // "@google/gemini-cli", but a longer name such as "@google/gemini-cli-core" does not.
    if (word.starts_with(package) && word.size() > package.size() && word[package.size()] == '@') {
      return id;
    }
    const std::string installed = "node_modules/" + package;
    const std::size_t at = word.find(installed);
    // The match must cover whole path parts: a slash or the start before node_modules, a slash or
    // the end after the package. Otherwise "node_modules/opencode-ai-extra" would pass for
    // "opencode-ai".
    if (at != std::string_view::npos && (at == 0 || word[at - 1] == '/')) {
      const std::size_t after = at + installed.size();
      if (after == word.size() || word[after] == '/') return id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> agent_of_program(std::string_view word) {
  // The folder is ignored for executables, but agent_of_package needs the full word, as a package
  // path is recognised by its folders.
  if (auto id = lookup(catalog().by_program, base_name(word))) return id;
  return agent_of_package(word);
}

// The words are views into `text`, so it must outlive them. Several blanks in a row give no empty
// words.
std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    pos = end;
  }
  return words;
}

}  // namespace

std::optional<std::string> agent_of_process(std::string_view name,
                                            const std::vector<std::string>& argv) {
  std::vector<std::string_view> words;
  // Only a lone entry is split; with two or more entries the blanks belong to the arguments.
  if (argv.size() == 1 && argv[0].find(' ') != std::string::npos) {
    words = split_blanks(argv[0]);
  } else {
    words.assign(argv.begin(), argv.end());
  }
  if (auto id = lookup(catalog().by_program, name)) return id;
  if (words.empty()) return std::nullopt;
  if (auto id = agent_of_program(words[0])) return id;
  // Without this check, a plain command that merely mentions an agent, as in `grep claude`, could
  // be taken for the agent.
  if (!catalog().launchers.contains(base_name(words[0]))) return std::nullopt;
  // A launcher runs its first argument that is no option (after a package runner's
  // subcommand); what follows belongs to the program it runs.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.starts_with('-')) continue;
    // For "npm exec opencode-ai", with npm as a launcher, "exec" is passed over and "opencode-ai"
    // is judged.
    if (word == "exec" || word == "x" || word == "dlx" || word == "run") continue;
    // The search stops at this word whatever the result: in `node app.js claude` only app.js is
    // judged.
    return agent_of_program(word);
  }
  return std::nullopt;
}

std::string expand_catalog_settings(std::string_view line, const Json& settings) {
  std::string out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t open = line.find('{', pos);
    // A line with no '{' left, or with one that is never closed, ends the loop, and the rest is
    // copied as it is.
    const std::size_t close = open == std::string_view::npos ? open : line.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(line.substr(pos, open - pos));
    const std::string name(line.substr(open + 1, close - open - 1));
    const auto it = settings.find(name);
    if (it == settings.end() || !it->is_string()) {
      // Each closed pair of braces is read as a setting, so an install line cannot hold literal
      // ones such as a shell function body.
      throw std::invalid_argument("Unknown catalog setting: " + name);
    }
    out += it->get<std::string>();
    // The inserted value is not searched for further names. With b set to X, "a{b}c" gives "a",
    // then "X", continues at 4 and ends as "aXc".
    pos = close + 1;
  }
  out.append(line.substr(pos));
  return out;
}

std::optional<std::string> agent_executable(std::string_view agent_type) {
  return lookup(catalog().executables, agent_type);
}

std::optional<std::string> agent_install_command(std::string_view agent_type) {
  return lookup(catalog().installers, agent_type);
}

const std::vector<std::string>& detect_all_order() {
  // Each id must have an executable in the catalog: detect_agent throws for an unknown one, and
  // agent_detect_all would then return no list at all.
  static const std::vector<std::string> order = {"opencode",     "claude", "codex", "gemini",
                                                 "cursor-agent", "amp",    "agy"};
  return order;
}

}  // namespace kelvra
