#include "agents/agent_commands.h"

#include "agents/agent_catalog.h"
#include "agents/agent_detection.h"
#include "app/task_output.h"

namespace kelvra {
namespace {

struct AgentArgs {
  std::string agent_type;
};

constexpr auto Probe = CommandThread::Probe;

}  // namespace

CommandGroup agent_commands() {
  const std::vector<Arg<AgentArgs>> agent = {{"agentType", &AgentArgs::agent_type}};
  return {
      {
          command<AgentArgs>({"agent_detect", Probe, "AgentDetection"}, agent,
                             [](const AgentArgs& a) { return detect_agent(a.agent_type); }),
          command({"agent_detect_all", Probe, "AgentDetection[]"},
                  [] {
                    Json all = Json::array();
                    for (const std::string& id : detect_all_order()) {
                      all.push_back(detect_agent(id));
                    }
                    return all;
                  }),
          // Reports the installer's output as it arrives; cancelling ends its process group.
          command<AgentArgs>(
              {"agent_install", CommandThread::Task, "OperationResult", kOutputChunk}, agent,
              [](TaskControl& task, const AgentArgs& a) {
                return install_agent(a.agent_type, report_output(task));
              }),
      },
      {
          {"AgentDetection",
           {{"agentType", "string"},
            {"installed", "boolean"},
            {"version", "string?"},
            {"command", "string"},
            {"probeOutput", "string?"}}},
      },
  };
}

}  // namespace kelvra
