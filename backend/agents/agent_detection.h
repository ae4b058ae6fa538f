#pragma once
// Whether an agent program is installed (and which version), and installing a missing one.
// Both run their command line through `sh -c` along the PATH of the app's terminals (see
// terminal_path.h), so an agent the terminals find is found here too.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/json.h"
#include "git/git_runner.h"
#include "process/process_runner.h"

namespace kelvra {

struct AgentDetection {
  std::string agent_type;
  bool installed = false;
  std::optional<std::string> version;
  std::string command;  // the executable that was probed
  // Why a probe that ran says "not installed": its command line, how it ended and what it
  // printed (trimmed), or the start error. Nothing when installed.
  std::optional<std::string> probe_output;
};

// JSON keys in this order: agentType, installed, version, command, probeOutput.
void to_json(Json& j, const AgentDetection& d);

// Time an agent gets to answer its version probe.
inline constexpr std::chrono::milliseconds kVersionProbeLimit{15000};

// Runs one command line; throws CommandError when its shell cannot start.
using ShellRunner = std::function<CapturedOutput(const std::string&)>;
// The same, followed and stopped through `options`.
using WatchedShellRunner = std::function<CapturedOutput(const std::string&, const RunOptions&)>;

// `sh -c line` along the terminals' PATH, otherwise as run_process. With a `limit` (zero:
// none), the shell and everything it started are killed when it passes, and the result's
// exit status is kTimedOutStatus.
CapturedOutput terminal_shell_output(const std::string& line, std::chrono::milliseconds limit,
                                     const RunOptions& options = {});

// The exit status of a run that terminal_shell_output ended at its time limit.
inline constexpr int kTimedOutStatus = 124;

// Probes the agent's executable with " --version"; only when the shell cannot even start,
// with " -v", and then with " --help". A probe that exits 0 in time means installed, with
// the version taken from its standard output and standard error; any other exit status,
// no answer within kVersionProbeLimit, or three start failures, means not installed (with
// probe_output saying why). Throws CommandError "Unknown agent type: <id>" for an
// identifier that names no agent program (the plain shell included).
AgentDetection detect_agent(
    const std::string& agent_type, const ShellRunner& run = [](const std::string& line) {
      return terminal_shell_output(line, kVersionProbeLimit);
    });

// Runs the agent's install command line and waits for it, however long it takes; `options`
// follow its output as it arrives and can stop it. A non-zero exit is a result with success
// false, not an error. Throws CommandError "No installer configured for <id>", the shell's
// start error text, or Cancelled. The terminals' PATH is looked up afresh afterwards (the
// install may have changed it).
OperationResult install_agent(
    const std::string& agent_type, const RunOptions& options = {},
    const WatchedShellRunner& run = [](const std::string& line, const RunOptions& o) {
      return terminal_shell_output(line, {}, o);
    });

}  // namespace kelvra
