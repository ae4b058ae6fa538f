// The agent launchers: the real program runs, with the app's hooks added for one run only
// and the user's own settings kept.
#include "agent_hook/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "process/process_runner.h"
#include "support/temp_dir.h"

namespace kelvra::agent_hook {
namespace {

using Json = nlohmann::ordered_json;
using kelvra::testing::TempDir;
using kelvra::testing::write_file;

// The LaunchArguments tests only compare this path as text; nothing there runs it.
const std::string kHook = "/opt/kelvra/kelvra-agent-hook";

// The settings JSON the launcher passes to Claude Code.
Json settings_in(const std::vector<std::string>& args) {
  // Finds only the form with the value as a separate argument, so a launcher that passed on
  // "--settings=..." would fail these tests. The bound i + 1 ensures that there is a value to
  // parse.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--settings") return Json::parse(args[i + 1]);
  }
  return nullptr;
}

TEST(LaunchArguments, ClaudeGetsOneHookPerEventForThisRunOnly) {
  const auto args = launch_arguments("claude", {"--model", "opus", "fix the bug"}, kHook);
  // Five arguments: --settings, its JSON and the three the user typed, which must follow unchanged
  // and in order.
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "--settings");
  EXPECT_EQ((std::vector<std::string>(args.begin() + 2, args.end())),
            (std::vector<std::string>{"--model", "opus", "fix the bug"}));
  const Json hooks = settings_in(args)["hooks"];
  for (const auto& event : kClaudeEvents) {
    // Has to be an ASSERT: hooks is const, and indexing a const JSON object with a missing key is
    // undefined.
    ASSERT_TRUE(hooks.contains(event)) << event;
    // The command is a shell line, so the path is expected in single quotes, as in
    // '/opt/kelvra/kelvra-agent-hook' hook claude Stop.
    EXPECT_EQ(hooks[event][0]["hooks"][0]["command"], "'" + kHook + "' hook claude " + event);
  }
}

TEST(LaunchArguments, TheUsersOwnClaudeSettingsAreMergedNotReplaced) {
  TempDir dir;
  write_file(
      dir / "mine.json",
      R"({"model":"sonnet","hooks":{"Stop":[{"hooks":[{"type":"command","command":"say done"}]}]}})");
  struct Case {
    std::vector<std::string> given;
  };
  // The same settings in three spellings: a file as a separate argument, a file after "=", and
  // inline JSON. Each must give the same merged result.
  for (
      const Case& c :
      {Case{{"--settings", dir / "mine.json"}}, Case{{"--settings=" + (dir / "mine.json")}},
       Case{
           {"--settings",
            R"({"model":"sonnet","hooks":{"Stop":[{"hooks":[{"type":"command","command":"say done"}]}]}})"}}}) {
    const auto args = launch_arguments("claude", c.given, kHook);
    // Exactly one --settings pair may remain. The user's own option is absorbed into the merged
    // JSON, not passed a second time beside it.
    ASSERT_EQ(args.size(), 2u) << c.given[0];
    const Json settings = settings_in(args);
    EXPECT_EQ(settings["model"], "sonnet");
    // The user's Stop hook stays first and the app's is appended after it, so both run.
    ASSERT_EQ(settings["hooks"]["Stop"].size(), 2u);
    EXPECT_EQ(settings["hooks"]["Stop"][0]["hooks"][0]["command"], "say done");
  }
  // Settings that cannot be read are the user's to keep as they are.
  EXPECT_EQ(launch_arguments("claude", {"--settings", dir / "missing.json"}, kHook),
            (std::vector<std::string>{"--settings", dir / "missing.json"}));
  // Valid JSON, but an array has no keys to merge hooks into, so it is passed through like an
  // unreadable file.
  EXPECT_EQ(launch_arguments("claude", {"--settings", "[1]"}, kHook),
            (std::vector<std::string>{"--settings", "[1]"}));
}

TEST(LaunchArguments, SubcommandsAndOtherAgentsRunUnchanged) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> unchanged = {
      {"claude", {"mcp", "list"}},
      {"claude", {"doctor"}},
      {"claude", {"update"}},
      {"gemini", {"-p", "hi"}},
      {"amp", {}},
      {"opencode", {"run", "x"}}};
  for (const auto& [agent, args] : unchanged)
    EXPECT_EQ(launch_arguments(agent, args, kHook), args) << agent;
  // A prompt that happens to start with a subcommand's name is still a prompt when quoted
  // with others; only the first word decides.
  EXPECT_EQ(launch_arguments("claude", {"--", "mcp"}, kHook)[0], "--settings");
}

TEST(LaunchArguments, CodexGetsItsNotifyProgramAsTomlBeforeTheUsersArguments) {
  // A path with a space and quotes shows the escaping: in the TOML string each quote gets a
  // backslash, while the space needs nothing because every word is its own array element. The
  // option must come before "resume", the user's subcommand.
  const auto args = launch_arguments("codex", {"resume", "abc"}, "/opt/a \"b\"/hook");
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "-c");
  EXPECT_EQ(args[1], R"(notify=["/opt/a \"b\"/hook", "hook", "codex", "notify"])");
  EXPECT_EQ(args[2], "resume");
}

// Runs the built hook binary through a link called claude, with a shell script of the same name in
// another folder as the real program. The arguments never name the agent, so the link's name has
// to tell the binary which program to look for.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "launchers");
    std::filesystem::create_symlink(KELVRA_AGENT_HOOK_BINARY, dir_ / "launchers/claude");
    // The real program prints its arguments, one a line.
    write_file(dir_ / "real/claude", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
    ::chmod((dir_ / "real/claude").c_str(), 0755);
  }
  CapturedOutput launch(const std::vector<std::string>& args, std::vector<std::string> env) {
    RunOptions options;
    options.env = std::move(env);
    // Started by full path, so PATH plays no part in finding the launcher and only steers its own
    // search for the real program.
    std::vector<std::string> argv = {dir_ / "launchers/claude"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, nullptr, options);
  }
  TempDir dir_;
};

TEST_F(Launcher, RunsTheNextRealProgramOnPathWithTheHooksInsideTheAppsTerminals) {
  // The launchers' folder comes first, as it would in a terminal of the app, so the launcher must
  // pass over itself to reach the script in real.
  const std::string path =
      "PATH=" + (dir_ / "launchers") + ":" + (dir_ / "real") + ":/usr/bin:/bin";
  const auto inside =
      launch({"hello world"}, {path, "KELVRA_AGENT_LAUNCHERS=" + (dir_ / "launchers"),
                               "KELVRA_AGENT_EVENTS=/nonexistent.sock", "KELVRA_AGENT_SECRET=abc"});
  ASSERT_TRUE(inside.success) << inside.err;
  // rfind with position 0 tests for a prefix: the first argument printed is --settings, and the
  // next begins with the "{" of its JSON.
  EXPECT_EQ(inside.out.rfind("[--settings]\n[{", 0), 0u) << inside.out;
  EXPECT_NE(inside.out.find("\n[hello world]\n"), std::string::npos);
  // Outside the app's terminals the program runs exactly as typed.
  const auto outside =
      launch({"hello world"}, {path, "KELVRA_AGENT_LAUNCHERS=" + (dir_ / "launchers"),
                               "KELVRA_AGENT_EVENTS=", "KELVRA_AGENT_SECRET="});
  EXPECT_EQ(outside.out, "[hello world]\n");
}

TEST_F(Launcher, WithoutTheRealProgramItSaysSoAsTheShellWould) {
  const auto run = launch({}, {"PATH=" + (dir_ / "launchers") + ":/usr/bin:/bin",
                               "KELVRA_AGENT_LAUNCHERS=" + (dir_ / "launchers")});
  EXPECT_FALSE(run.success);
  // The exit status may only be read from wait_status after a normal exit, not after a signal. 127
  // is the shell's code for a command it cannot find.
  ASSERT_TRUE(WIFEXITED(run.wait_status));
  EXPECT_EQ(WEXITSTATUS(run.wait_status), 127);
  EXPECT_EQ(run.err, "claude: command not found\n");
  // The launcher never finds itself, even through another folder that links to it.
  std::filesystem::create_directory_symlink(dir_ / "launchers", dir_ / "again");
  // "again" is another path to the same folder and differs from KELVRA_AGENT_LAUNCHERS as text, so
  // comparing path strings would not be enough. A launcher that took the link for the real program
  // would keep starting itself and never reach 127.
  const auto loop =
      launch({}, {"PATH=" + (dir_ / "launchers") + ":" + (dir_ / "again") + ":/usr/bin:/bin",
                  "KELVRA_AGENT_LAUNCHERS=" + (dir_ / "launchers")});
  EXPECT_EQ(WEXITSTATUS(loop.wait_status), 127);
}

}  // namespace
}  // namespace kelvra::agent_hook
