#include "agents/agent_catalog.h"

#include <map>
#include <stdexcept>

#include "agents/agents_json.h"

namespace kelvra {
namespace {

struct Catalog {
  std::map<std::string, std::string, std::less<>> executables;
  std::map<std::string, std::string, std::less<>> installers;
};

Catalog parse_catalog() {
  const Json file = Json::parse(kAgentsCatalogJson);
  const Json& settings = file.at("settings");
  Catalog catalog;
  for (const Json& agent : file.at("agents")) {
    const auto id = agent.at("id").get<std::string>();
    const auto executable = agent.at("executable").get<std::string>();
    if (!executable.empty()) catalog.executables.emplace(id, executable);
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
  static const Catalog parsed = parse_catalog();
  return parsed;
}

template <typename Map>
std::optional<std::string> lookup(const Map& map, std::string_view key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::string expand_catalog_settings(std::string_view line, const Json& settings) {
  std::string out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t open = line.find('{', pos);
    const std::size_t close = open == std::string_view::npos ? open : line.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(line.substr(pos, open - pos));
    const std::string name(line.substr(open + 1, close - open - 1));
    const auto it = settings.find(name);
    if (it == settings.end() || !it->is_string()) {
      throw std::invalid_argument("Unknown catalog setting: " + name);
    }
    out += it->get<std::string>();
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
  static const std::vector<std::string> order = {"opencode",     "claude", "codex", "gemini",
                                                 "cursor-agent", "amp",    "agy"};
  return order;
}

}  // namespace kelvra
