#pragma once
// Commands of the agent catalog: agent_detect, agent_detect_all, agent_install.
#include "app/command.h"

namespace kelvra {
CommandGroup agent_commands();
}  // namespace kelvra
