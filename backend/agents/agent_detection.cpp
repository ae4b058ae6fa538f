#include "agents/agent_detection.h"

#include <sys/wait.h>

#include <array>
#include <vector>

#include "agents/agent_catalog.h"
#include "agents/semver.h"
#include "agents/terminal_path.h"
#include "common/errors.h"
#include "common/excerpt.h"
#include "common/text.h"

namespace kelvra {

void to_json(Json& j, const AgentDetection& d) {
  j = Json::object();
  j["agentType"] = d.agent_type;
  j["installed"] = d.installed;
  j["version"] = d.version ? Json(*d.version) : Json(nullptr);
  j["command"] = d.command;
  j["probeOutput"] = d.probe_output ? Json(*d.probe_output) : Json(nullptr);
}

CapturedOutput terminal_shell_output(const std::string& line, std::chrono::milliseconds limit,
                                     const RunOptions& options) {
  // `timeout` leads a process group of its own and, when the limit passes, signals the
  // whole group (the agent and whatever it started), then kills what is left a moment later.
  std::vector<std::string> argv;
  if (limit.count() > 0) {
    const auto ms = limit.count();
    std::string seconds =
        std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    argv = {"timeout", "-k", "2", std::move(seconds)};
  }
  for (std::string word : {std::string("env"), "PATH=" + terminal_path(), std::string("sh"),
                           std::string("-c"), line}) {
    argv.push_back(std::move(word));
  }
  return run_process(argv, nullptr, options);
}

namespace {

// How a failed probe ended, for the picker to show.
std::string probe_failure(const std::string& line, const CapturedOutput& output) {
  std::string text = line;
  if (WIFEXITED(output.wait_status) && WEXITSTATUS(output.wait_status) == kTimedOutStatus) {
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

AgentDetection detect_agent(const std::string& agent_type, const ShellRunner& run) {
  const auto executable = agent_executable(agent_type);
  if (!executable) throw CommandError("Unknown agent type: " + text_excerpt(agent_type));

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

OperationResult install_agent(const std::string& agent_type, const RunOptions& options,
                              const WatchedShellRunner& run) {
  const auto line = agent_install_command(agent_type);
  if (!line) throw CommandError("No installer configured for " + text_excerpt(agent_type));
  // Whatever way the install ends, the next detection looks PATH up afresh.
  struct Forget {
    ~Forget() { forget_terminal_path(); }
  } forget;
  return operation_result_from_output(run(*line, options));
}

}  // namespace kelvra
