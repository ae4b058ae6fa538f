/*
 * Runs the agent detection and installation commands against fake programs and compares the exact
 * JSON or error text that comes back. Most tests go through invoke(), which looks a command up by
 * name and runs it, or through error_of(), which turns its CommandError into text. The fixture's
 * calls() then shows which fakes ran and with which arguments, so a test can also prove that
 * nothing was started. The rule for repeated probes is tested on detect_agent directly, with a
 * runner that fails on demand.
 */
#include "agents/agent_detection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agents/agent_catalog.h"
#include "agents/fake_agents.h"
#include "app/command.h"
#include "common/errors.h"

namespace kelvra {
namespace {

using testing::FakeAgentsTest;

// Each call gets a fresh AppState, so no result can depend on an earlier command in the same test.
Json invoke(const char* name, const Json& args) {
  AppState state;
  CommandContext ctx{state};
  const CommandSpec* spec = find_command(name);
  EXPECT_NE(spec, nullptr) << name;
  return run_command(*spec, ctx, args);
}

// Only CommandError is turned into text; any other exception leaves this function and fails the
// test. The "(no error)" text makes an unexpected success show up as a plain mismatch.
std::string error_of(const char* name, const Json& args) {
  try {
    invoke(name, args);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

class AgentDetect : public FakeAgentsTest {
 protected:
  // One fake program per agent, covering every way a probe can end.
  void install_all_fakes() const {
    // The expected version is 1.2.3-beta.1: the leading v is dropped, the pre-release suffix is
    // kept.
    fake_program("opencode", "echo 'v1.2.3-beta.1' >&2");   // version on stderr
    fake_program("claude", "echo '2.0.14 (Claude Code)'");  // the usual case
    fake_program("codex", "echo 'codex-cli 0.46.0'");       //
    fake_program("gemini", "exit 0");                       // prints nothing
    // 127 is the status a shell gives for a command it cannot find, so this fake counts as not
    // installed although it exists.
    fake_program("cursor-agent", "echo 'not found' >&2; exit 127");
    // 1.5 is not taken as a version, so the agent is installed with a null version.
    fake_program("amp", "echo 1.5");                   // one dot only
    // The shell's printf turns \377 into the byte 0xFF, which never occurs in valid UTF-8. The
    // version after it must still be found, with all four parts.
    fake_program("agy", "printf '\\377 1.2.3.4\\n'");  // invalid UTF-8 before it
  }
};

TEST_F(AgentDetect, EachProbeOutcomeBecomesARecord) {
  install_all_fakes();
  const Json all = invoke("agent_detect_all", Json::object());
  // Parsing and dumping the literal removes its line breaks and indentation, so both sides are
  // compact text.
  EXPECT_EQ(all.dump(), Json::parse(R"([
    {"agentType":"opencode","installed":true,"version":"1.2.3-beta.1","command":"opencode","probeOutput":null},
    {"agentType":"claude","installed":true,"version":"2.0.14","command":"claude","probeOutput":null},
    {"agentType":"codex","installed":true,"version":"0.46.0","command":"codex","probeOutput":null},
    {"agentType":"gemini","installed":true,"version":null,"command":"gemini","probeOutput":null},
    {"agentType":"cursor-agent","installed":false,"version":null,"command":"cursor-agent",
     "probeOutput":"cursor-agent --version exited with status 127:\nnot found"},
    {"agentType":"amp","installed":true,"version":null,"command":"amp","probeOutput":null},
    {"agentType":"agy","installed":true,"version":"1.2.3.4","command":"agy","probeOutput":null}
  ])")
                            .dump());
  // One --version probe per agent: a probe that ran is the answer, even a failed one.
  EXPECT_EQ(calls(),
            "opencode --version\nclaude --version\ncodex --version\ngemini --version\n"
            "cursor-agent --version\namp --version\nagy --version\n");
}

TEST_F(AgentDetect, OneAgentByIdentifierWithKeysInOrder) {
  install_all_fakes();
  // Compared as text, not as parsed JSON, so the order of the keys counts.
  EXPECT_EQ(
      invoke("agent_detect", {{"agentType", "claude"}}).dump(),
      R"({"agentType":"claude","installed":true,"version":"2.0.14","command":"claude","probeOutput":null})");
}

TEST_F(AgentDetect, AMissingProgramIsNotInstalled) {
  // Nothing named gemini is on PATH at all: the shell exits 127 and says so.
  const Json d = invoke("agent_detect", {{"agentType", "gemini"}});
  EXPECT_EQ(d["installed"], false);
  EXPECT_TRUE(d["version"].is_null());
  // The first line of the message is the app's and is checked exactly; the rest is the shell's own
  // wording, which differs between shells.
  const auto why = d["probeOutput"].get<std::string>();
  EXPECT_TRUE(why.starts_with("gemini --version exited with status 127:\n")) << why;
  EXPECT_NE(why.find("gemini"), std::string::npos);
}

TEST_F(AgentDetect, UnknownIdentifiersFail) {
  // "shell" is a catalog entry without a program, so detection refuses it just like an identifier
  // it has never seen.
  EXPECT_EQ(error_of("agent_detect", {{"agentType", "shell"}}), "Unknown agent type: shell");
  EXPECT_EQ(error_of("agent_detect", {{"agentType", "aider"}}), "Unknown agent type: aider");
  EXPECT_EQ(error_of("agent_detect", {{"agentType", ""}}), "Unknown agent type: ");
  // The identifier is refused before any probe starts.
  EXPECT_EQ(calls(), "");
}

TEST_F(AgentDetect, WithoutAShellEveryAgentIsMissing) {
  install_all_fakes();
  // The terminals' shell does not exist, so the app's own PATH stands in; it holds only the
  // fake programs' folder, where `timeout` itself cannot be found.
  testing::EnvGuard no_terminal_shell("KELVRA_WORKSPACE_SHELL", "/nonexistent/shell");
  // Both guards must stay in scope during the calls below: the first takes away the terminals'
  // shell, the second leaves the fallback PATH without `timeout`.
  testing::EnvGuard no_shell("PATH", bin().string());
  const std::string why = "No such file or directory (os error 2)";
  EXPECT_EQ(
      invoke("agent_detect", {{"agentType", "claude"}}).dump(),
      R"({"agentType":"claude","installed":false,"version":null,"command":"claude","probeOutput":")" +
          why + R"("})");
  const Json all = invoke("agent_detect_all", Json::object());
  // Stops here on a wrong size, because the loop below would pass on an empty array.
  ASSERT_EQ(all.size(), 7u);
  for (const Json& d : all) {
    EXPECT_EQ(d["installed"], false) << d.dump();
    EXPECT_EQ(d["probeOutput"], Json::parse(std::string("\"") + why + "\"")) << d.dump();
  }
  EXPECT_EQ(calls(), "");  // no fake agent ever ran
}

// The three-probe rule, with a runner whose first `start_failures` starts fail.
struct ProbeRun {
  // This is the input; the two fields after it are the expected command lines, in order, and the
  // expected result.
  int start_failures;
  std::vector<std::string> lines;
  bool installed;
};

class ThreeProbes : public ::testing::TestWithParam<ProbeRun> {};

TEST_P(ThreeProbes, LaterProbesOnlyWhenTheShellCouldNotStart) {
  std::vector<std::string> seen;
  int failures = GetParam().start_failures;
  const AgentDetection d = detect_agent("codex", [&](const std::string& line) {
    // Recorded before the throw, so that failed starts are counted as well.
    seen.push_back(line);
    // The count is compared before it is lowered. With 2 failures the calls see 2, 1 and 0: the
    // first two throw and the third answers.
    if (failures-- > 0) throw CommandError("No such file or directory (os error 2)");
    CapturedOutput out;
    out.success = true;
    out.out = "codex 1.0.0";
    return out;
  });
  EXPECT_EQ(seen, GetParam().lines);
  EXPECT_EQ(d.installed, GetParam().installed);
  // The version is read from whichever probe answers, even --help.
  EXPECT_EQ(d.version, GetParam().installed ? std::optional<std::string>("1.0.0") : std::nullopt);
  EXPECT_EQ(d.command, "codex");
}

// With 0 failures one probe is enough, and each failure adds the next one. After 3 failures no
// probe is left, and the agent is reported as not installed instead of the error reaching the
// caller.
INSTANTIATE_TEST_SUITE_P(
    Rule, ThreeProbes,
    ::testing::Values(ProbeRun{0, {"codex --version"}, true},
                      ProbeRun{1, {"codex --version", "codex -v"}, true},
                      ProbeRun{2, {"codex --version", "codex -v", "codex --help"}, true},
                      ProbeRun{3, {"codex --version", "codex -v", "codex --help"}, false}));

class AgentInstall : public FakeAgentsTest {};

TEST_F(AgentInstall, AFailingInstallerIsAResultWithItsTrimmedOutput) {
  // The \n inside the single quotes are real line breaks by the time the shell sees them, so
  // stderr has blank lines around its text and stdout has spaces. Both must be gone from the
  // result.
  fake_program("npm", "echo '  added 0 packages  '; echo '\nnpm error code E404\n' >&2; exit 1");
  // Exit status 1 gives success false with the output kept, not a CommandError.
  EXPECT_EQ(invoke("agent_install", {{"agentType", "claude"}}).dump(),
            R"({"success":false,"stdout":"added 0 packages","stderr":"npm error code E404"})");
  EXPECT_EQ(calls(), "npm install -g @anthropic-ai/claude-code\n");
}

TEST_F(AgentInstall, ASuccessfulInstallerIsASuccess) {
  fake_program("npm", "echo 'added 1 package'");
  EXPECT_EQ(invoke("agent_install", {{"agentType", "opencode"}}).dump(),
            R"({"success":true,"stdout":"added 1 package","stderr":""})");
  EXPECT_EQ(calls(), "npm install -g opencode-ai\n");
}

TEST_F(AgentInstall, TheCursorAgentScriptIsFetchedAndPipedIntoBash) {
  // The fake curl prints an installer script; the real bash runs it.
  fake_program("curl", "echo 'echo installing; echo warn >&2'");
  // "installing" and "warn" can only come from bash running the script, since curl merely prints
  // it.
  const Json result = invoke("agent_install", {{"agentType", "cursor-agent"}});
  EXPECT_EQ(result.dump(), R"({"success":true,"stdout":"installing","stderr":"warn"})");
  // Taking the line from the catalog avoids repeating the address here. Cutting it at " | bash"
  // leaves the curl call; bash is not a fake, so it is not in the log.
  const std::string line = *agent_install_command("cursor-agent");
  // "curl <address> -fsS | bash": curl gets the address and the flags.
  EXPECT_EQ(calls(), line.substr(0, line.find(" | bash")) + "\n");
}

TEST_F(AgentInstall, AgentsWithoutAnInstallerFail) {
  // Known agents without an install line and unknown identifiers get the same message, unlike
  // detection, which speaks of an unknown type.
  for (const char* id : {"codex", "agy", "shell", "aider"}) {
    EXPECT_EQ(error_of("agent_install", {{"agentType", id}}),
              std::string("No installer configured for ") + id);
  }
}

TEST_F(AgentInstall, AShellThatCannotStartIsAnError) {
  testing::EnvGuard no_terminal_shell("KELVRA_WORKSPACE_SHELL", "/nonexistent/shell");
  testing::EnvGuard no_shell("PATH", bin().string());
  // Detection turns the same failure into a record; an installation passes it on as an error,
  // because no installer ran that could have a result.
  EXPECT_EQ(error_of("agent_install", {{"agentType", "amp"}}),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kelvra
