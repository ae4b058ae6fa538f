#include "agents/agent_commands.h"

#include "agents/agent_catalog.h"
#include "agents/agent_detection.h"

namespace kelvra {

Json cmd_agent_detect(const CommandContext&, const Args& args) {
  return detect_agent(args.str("agentType"));
}

Json cmd_agent_detect_all(const CommandContext&, const Args&) {
  Json all = Json::array();
  for (const std::string& id : detect_all_order()) all.push_back(detect_agent(id));
  return all;
}

Json cmd_agent_install(const CommandContext&, const Args& args) {
  return install_agent(args.str("agentType"));
}

}  // namespace kelvra
