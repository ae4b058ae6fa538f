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

// The agents `agent_detect_all` reports, in its order.
const std::vector<std::string>& detect_all_order();

// Replaces every "{name}" in `line` by the string setting `name` of `settings` (the
// catalog's "settings" object; the Cursor Agent install-script address is one). Throws
// std::invalid_argument for a name that is not a string setting.
std::string expand_catalog_settings(std::string_view line, const Json& settings);

}  // namespace kelvra
