#include "agents/agent_detection.h"

#include <sys/wait.h>

#include <array>
#include <vector>

#include "agents/agent_catalog.h"
#include "agents/semver.h"
#include "agents/terminal_path.h"
#include "common/errors.h"
#include "common/text.h"
#include "git/limited_process.h"

extern char** environ;

namespace kelvra {

void to_json(Json& j, const AgentDetection& d) {
  j = Json::object();
  j["agentType"] = d.agent_type;
  j["installed"] = d.installed;
  j["version"] = d.version ? Json(*d.version) : Json(nullptr);
  j["command"] = d.command;
  j["probeOutput"] = d.probe_output ? Json(*d.probe_output) : Json(nullptr);
}

CapturedOutput terminal_shell_output(const std::string& line, std::chrono::milliseconds limit) {
  std::vector<std::string> env;
  const std::string path = terminal_path();
  bool has_path = false;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.starts_with("PATH=")) {
      entry = "PATH=" + path;
      has_path = true;
    }
    env.push_back(std::move(entry));
  }
  if (!has_path) env.push_back("PATH=" + path);
  return run_limited({"sh", "-c", line}, env, limit);
}

namespace {

// How a failed probe ended, for the picker to show.
std::string probe_failure(const std::string& line, const CapturedOutput& output) {
  std::string text = line;
  if (output.timed_out) {
    text += " gave no answer in time";
  } else if (WIFSIGNALED(output.wait_status)) {
    text += " was ended by signal " + std::to_string(WTERMSIG(output.wait_status));
  } else {
    text += " exited with status " + std::to_string(WEXITSTATUS(output.wait_status));
  }
  const std::string printed = trim_unicode(trim_unicode(utf8_lossy(output.out)) + "\n" +
                                           trim_unicode(utf8_lossy(output.err)));
  if (!printed.empty()) text += ":\n" + printed;
  return text;
}

}  // namespace

AgentDetection detect_agent(const std::string& agent_type) {
  return detect_agent(agent_type, [](const std::string& line) {
    return terminal_shell_output(line, kVersionProbeLimit);
  });
}

AgentDetection detect_agent(const std::string& agent_type, const ShellRunner& run) {
  const auto executable = agent_executable(agent_type);
  if (!executable) throw CommandError("Unknown agent type: " + agent_type);

  AgentDetection result{agent_type, false, std::nullopt, *executable, std::nullopt};
  // The later probes are only for a shell that could not start; a probe that ran and
  // failed is the answer.
  static constexpr std::array<const char*, 3> kProbes = {" --version", " -v", " --help"};
  std::string start_error;
  for (const char* probe : kProbes) {
    const std::string line = *executable + probe;
    CapturedOutput output;
    try {
      output = run(line);
    } catch (const CommandError& e) {
      start_error = e.what();
      continue;
    }
    if (output.success) {
      result.installed = true;
      result.version = extract_semver(utf8_lossy(output.out) + "\n" + utf8_lossy(output.err));
    } else {
      result.probe_output = probe_failure(line, output);
    }
    return result;
  }
  result.probe_output = start_error;
  return result;
}

OperationResult install_agent(const std::string& agent_type) {
  const auto line = agent_install_command(agent_type);
  if (!line) throw CommandError("No installer configured for " + agent_type);
  OperationResult result;
  try {
    result = install_agent(agent_type, [](const std::string& l) {
      return terminal_shell_output(l, std::chrono::milliseconds::zero());
    });
  } catch (...) {
    forget_terminal_path();
    throw;
  }
  forget_terminal_path();
  return result;
}

OperationResult install_agent(const std::string& agent_type, const ShellRunner& run) {
  const auto line = agent_install_command(agent_type);
  if (!line) throw CommandError("No installer configured for " + agent_type);
  return operation_result_from_output(run(*line));
}

}  // namespace kelvra
