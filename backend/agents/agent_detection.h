#pragma once
// Whether an agent program is installed (and which version), and installing a missing one.
// Both run the program through a login shell, so the user's own PATH applies.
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
};

// JSON keys in this order: agentType, installed, version, command.
void to_json(Json& j, const AgentDetection& d);

// Runs one command line through `sh -lc`; throws CommandError when the shell cannot start.
using ShellRunner = std::function<CapturedOutput(const std::string&)>;
// The same, followed and stopped through `options`.
using WatchedShellRunner = std::function<CapturedOutput(const std::string&, const RunOptions&)>;

// Probes the agent's executable with " --version"; only when the shell cannot even start,
// with " -v", and then with " --help". A probe that exits 0 means installed, with the
// version taken from its standard output and standard error; any other exit status, or
// three start failures, means not installed. Throws CommandError "Unknown agent type: <id>"
// for an identifier that names no agent program (the plain shell included).
AgentDetection detect_agent(
    const std::string& agent_type,
    const ShellRunner& run = [](const std::string& line) { return hidden_shell_output(line); });

// Runs the agent's install command line and waits for it, however long it takes; `options`
// follow its output as it arrives and can stop it. A non-zero exit is a result with success
// false, not an error. Throws CommandError "No installer configured for <id>", the shell's
// start error text, or Cancelled.
OperationResult install_agent(const std::string& agent_type, const RunOptions& options = {},
                              const WatchedShellRunner& run = hidden_shell_output);

}  // namespace kelvra
