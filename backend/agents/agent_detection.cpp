#include "agents/agent_detection.h"

#include <array>

#include "agents/agent_catalog.h"
#include "agents/semver.h"
#include "common/errors.h"
#include "common/text.h"

namespace kelvra {

void to_json(Json& j, const AgentDetection& d) {
  j = Json::object();
  j["agentType"] = d.agent_type;
  j["installed"] = d.installed;
  j["version"] = d.version ? Json(*d.version) : Json(nullptr);
  j["command"] = d.command;
}

AgentDetection detect_agent(const std::string& agent_type, const ShellRunner& run) {
  const auto executable = agent_executable(agent_type);
  if (!executable) throw CommandError("Unknown agent type: " + agent_type);

  AgentDetection result{agent_type, false, std::nullopt, *executable};
  // The later probes are only for a shell that could not start; a probe that ran and
  // failed is the answer.
  static constexpr std::array<const char*, 3> kProbes = {" --version", " -v", " --help"};
  for (const char* probe : kProbes) {
    CapturedOutput output;
    try {
      output = run(*executable + probe);
    } catch (const CommandError&) {
      continue;
    }
    if (output.success) {
      result.installed = true;
      result.version = extract_semver(utf8_lossy(output.out) + "\n" + utf8_lossy(output.err));
    }
    return result;
  }
  return result;
}

OperationResult install_agent(const std::string& agent_type, const RunOptions& options,
                              const WatchedShellRunner& run) {
  const auto line = agent_install_command(agent_type);
  if (!line) throw CommandError("No installer configured for " + agent_type);
  return operation_result_from_output(run(*line, options));
}

}  // namespace kelvra
