#pragma once
// Commands of the agent catalog: agent_detect, agent_detect_all, agent_install.
#include "app/command.h"

namespace kelvra {
Json cmd_agent_detect(const CommandContext&, const Args& args);
Json cmd_agent_detect_all(const CommandContext&, const Args&);
Json cmd_agent_install(const CommandContext&, const Args& args);
}  // namespace kelvra
