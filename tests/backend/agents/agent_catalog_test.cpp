/*
 * Checks the agent catalog's lookup functions in two ways: against resources/agents.json, read
 * from the source tree at run time, and against literal values written here. Comparing with the
 * file shows whether the compiled-in data still follows it, while the literals catch an unwanted
 * change in the file itself. The remaining tests give placeholder expansion and process
 * recognition small inputs of their own and need no file. No test leaves state behind for another,
 * so they can run in any order.
 */
#include "agents/agent_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"

namespace kelvra {
namespace {

// The catalog file as it is in the source tree (the page imports this same file).
Json catalog_file() {
  // Four parent_path() calls climb from this source file to the tree's root: the first drops the
  // file name, the others drop agents, backend and tests. Moving this test to another depth means
  // changing their number.
  const auto file =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
      "resources" / "agents.json";
  std::ifstream in(file);
  // ASSERT_TRUE returns void and so cannot be used in a function that returns a value. The failure
  // names the path, then the code goes on to the parse.
  EXPECT_TRUE(in) << file;
  return Json::parse(in);
}

TEST(AgentCatalog, TheCompiledInMapsFollowTheCatalogFile) {
  // A stale build (the file changed, the backend was not rebuilt) fails here.
  const Json file = catalog_file();
  std::vector<std::string> ids;
  for (const Json& agent : file.at("agents")) {
    const auto id = agent.at("id").get<std::string>();
    ids.push_back(id);
    const auto exe = agent.at("executable").get<std::string>();
    // An empty executable in the file stands for "no program" and must come back as nullopt, not
    // as an empty string.
    EXPECT_EQ(agent_executable(id), exe.empty() ? std::nullopt : std::optional(exe)) << id;
    const Json& install = agent.at("installCommand");
    // A null installCommand becomes nullopt. Any other line is expanded here with the file's own
    // settings, so a changed setting shows up as well as a changed line.
    EXPECT_EQ(agent_install_command(id),
              install.is_null() ? std::nullopt
                                : std::optional(expand_catalog_settings(install.get<std::string>(),
                                                                        file.at("settings"))))
        << id;
  }
  // The loop would pass on an empty agents list; this pins which entries exist and their order.
  EXPECT_EQ(ids, (std::vector<std::string>{"opencode", "claude", "codex", "gemini", "cursor-agent",
                                           "agy", "amp", "shell"}));
}

TEST(AgentCatalog, SevenAgentsMapToTheirOwnProgramsAndNothingElseDoes) {
  for (const char* id : {"claude", "codex", "gemini", "cursor-agent", "amp", "agy", "opencode"}) {
    EXPECT_EQ(agent_executable(id), std::string(id));
  }
  // Lookup is by exact identifier: a capital letter, a trailing space or the npm package name does
  // not match. "shell" is in the catalog but has no program.
  for (const char* id : {"shell", "", "Claude", "claude ", "aider", "opencode-ai"}) {
    EXPECT_EQ(agent_executable(id), std::nullopt) << id;
  }
  // Detection has an order of its own: amp comes before agy, the reverse of the file, and shell is
  // left out.
  auto order = detect_all_order();
  EXPECT_EQ(order, (std::vector<std::string>{"opencode", "claude", "codex", "gemini",
                                             "cursor-agent", "amp", "agy"}));
}

TEST(AgentCatalog, InstallLinesForFiveAgents) {
  // The page's catalog test pins the same five lines.
  const std::string url = catalog_file().at("settings").at("cursorAgentInstallScriptUrl");
  // The cursor-agent address comes from the file, so only the shape of its line is pinned here.
  // Identifiers without an installer and unknown ones both give nullopt.
  const std::map<std::string, std::optional<std::string>> expected = {
      {"opencode", "npm install -g opencode-ai"},
      {"claude", "npm install -g @anthropic-ai/claude-code"},
      {"codex", std::nullopt},
      {"gemini", "npm install -g @google/gemini-cli"},
      {"cursor-agent", "curl " + url + " -fsS | bash"},
      {"agy", std::nullopt},
      {"amp", "npm install -g @ampcode/cli"},
      {"shell", std::nullopt},
      {"unknown", std::nullopt},
  };
  for (const auto& [id, line] : expected) EXPECT_EQ(agent_install_command(id), line) << id;
}

TEST(AgentCatalog, SettingsExpandIntoLines) {
  // "n" is a number on purpose, for the last check below.
  const Json settings = {{"a", "x"}, {"url", "https://example.test/i"}, {"n", 3}};
  EXPECT_EQ(expand_catalog_settings("curl {url} -fsS | bash", settings),
            "curl https://example.test/i -fsS | bash");
  // A placeholder may repeat, and a brace that is never closed is copied as it stands.
  EXPECT_EQ(expand_catalog_settings("{a}{a} {", settings), "xx {");
  EXPECT_EQ(expand_catalog_settings("plain", settings), "plain");
  // A missing setting throws, so a line with an unfilled placeholder is never returned. A setting
  // that is not a string throws too: 3 is not turned into "3".
  EXPECT_THROW(expand_catalog_settings("{missing}", settings), std::invalid_argument);
  EXPECT_THROW(expand_catalog_settings("{n}", settings), std::invalid_argument);
}

TEST(AgentCatalog, RecognisesTheAgentAProcessRuns) {
  struct Case {
    const char* what;
    // The name may be cut short, as in "npm exec openc", so the command line has to identify the
    // agent there.
    std::string name;  // comm
    // Position matters: "node --no-warnings /usr/bin/amp" is amp, but in "node server.js --name
    // claude" the script is server.js and claude is only a value.
    std::vector<std::string> argv;
    std::optional<std::string> agent;
  } cases[] = {
      {"the program itself", "claude", {"claude"}, "claude"},
      {"by path", "codex", {"/home/u/.local/bin/codex", "resume", "--last"}, "codex"},
      {"a title set by the program", "claude", {"claude"}, "claude"},
      {"name only (empty command line)", "opencode", {}, "opencode"},
      {"node running the installed script", "node", {"node", "/usr/local/bin/gemini"}, "gemini"},
      {"node running the package's file",
       "node",
       {"/home/u/.nvm/versions/node/v22/bin/node",
        "/home/u/.nvm/versions/node/v22/lib/node_modules/@anthropic-ai/claude-code/cli.js"},
       "claude"},
      {"node with options first", "node", {"node", "--no-warnings", "/usr/bin/amp"}, "amp"},
      {"npx with a package and version",
       "npm exec @goo",
       {"npx", "-y", "@google/gemini-cli@latest"},
       "gemini"},
      {"npm exec rewritten into one entry", "npm exec openc", {"npm exec opencode-ai"}, "opencode"},
      {"bun running the package", "bun", {"bun", "x", "@openai/codex"}, "codex"},
      {"a wrapper script named after the agent",
       "bash",
       {"/bin/bash", "/home/u/bin/claude"},
       "claude"},
      {"sh -c with the agent", "sh", {"sh", "-c", "cursor-agent"}, "cursor-agent"},
      {"a native binary inside the package",
       "codex-x86",
       {"/usr/lib/node_modules/@openai/codex/vendor/codex-x86"},
       "codex"},
      // Not agents.
      {"a shell script printing a name", "sh", {"sh", "-c", "printf 'opencode\\n'"}, std::nullopt},
      {"a viewer of a file named like an agent", "less", {"less", "claude"}, std::nullopt},
      {"a process list", "htop", {"htop"}, std::nullopt},
      {"node running something else with the name as value",
       "node",
       {"node", "server.js", "--name", "claude"},
       std::nullopt},
      {"a package name as a prefix only",
       "node",
       {"node", "/x/node_modules/@openai/codex-tools/index.js"},
       std::nullopt},
      {"a similar package scope",
       "node",
       {"node", "/x/node_modules/not-opencode-ai/a.js"},
       std::nullopt},
      {"the plain shell", "bash", {"-bash"}, std::nullopt},
      {"nothing at all", "", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the case's description to a failure, since the values alone do not tell which row
    // failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(agent_of_process(c.name, c.argv), c.agent);
  }
}

}  // namespace
}  // namespace kelvra
