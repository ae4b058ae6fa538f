#pragma once
// The backend's view of the agent catalog (resources/agents.json, compiled in): which
// identifiers name an agent program, and the command lines that install agents. The page
// reads the same file for its descriptors, so both sides always list the same agents.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace kelvra {

// The program probed for an agent identifier; nothing for the plain shell and for every
// string that is not an agent of the catalog.
std::optional<std::string> agent_executable(std::string_view agent_type);

// The shell command line that installs an agent; nothing when the catalog has none.
std::optional<std::string> agent_install_command(std::string_view agent_type);

// The agent a process runs, judged against the catalog by the process's name (comm) and
// command line: its program is an agent's executable ("claude", "/opt/bin/claude"), or a
// launcher of the catalog (node, npx, bun, a shell, ...) runs an agent's executable or
// package ("node /usr/bin/gemini", "bun .../node_modules/@anthropic-ai/claude-code/cli.js",
// "npx @google/gemini-cli@latest"). A command line rewritten into one entry with blanks
// ("npm exec opencode-ai") is split at the blanks. Nothing for every other process.
std::optional<std::string> agent_of_process(std::string_view name,
                                            const std::vector<std::string>& argv);

// The agents `agent_detect_all` reports, in its order.
const std::vector<std::string>& detect_all_order();

// Replaces every "{name}" in `line` by the string setting `name` of `settings` (the
// catalog's "settings" object; the Cursor Agent install-script address is one). Throws
// std::invalid_argument for a name that is not a string setting.
std::string expand_catalog_settings(std::string_view line, const Json& settings);

}  // namespace kelvra
