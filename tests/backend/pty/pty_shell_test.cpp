// What the shell of a session is: which program, in which folder, with which environment
// and terminal size.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "pty/pty_command.h"
#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using testing::ShellSession;
using testing::TempDir;

// These tests fix the environment through the fixture, start a session on a fresh PtyState and let
// the shell in it expand variables or run commands, so the checks see what the shell itself sees.
// The environment has to be set before create, since the shell is started there. Where the history
// file matters, XDG_DATA_HOME points into a temporary folder and the expected path comes from
// shell_history_file. The table is declared before the ShellSession that refers to it, so it is
// destroyed after it.
class PtyShell : public testing::PtyFixture {};

// A file that cannot be opened reads as an empty string, so a check that some text is present
// fails on a missing file, while a check that text is absent would pass.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PtyShell, ProgramComesFromTheTrimmedOverrideElseShell) {
  struct Case {
    // nullopt stands for an unset variable, which is a different case from one that holds only
    // blanks.
    std::optional<std::string> override_shell;
    std::string shell;
    std::string expected;  // $0 of the started shell
  };
  const Case cases[] = {
      {"  /bin/bash  ", "/bin/sh", "/bin/bash"},
      {"\t/bin/sh\n", "/bin/bash", "/bin/sh"},
      {"   ", "/bin/bash", "/bin/bash"},  // blank: ignored
      {std::nullopt, "/bin/sh", "/bin/sh"},
      {std::nullopt, "", "/bin/sh"},  // an empty SHELL names no program
  };
  for (const auto& c : cases) {
    env_.set("KELVRA_WORKSPACE_SHELL", c.override_shell);
    env_.set("SHELL", c.shell);
    PtyState state;
    ShellSession sh(state, state.create(std::nullopt));
    // The shell expands $0 itself: "  /bin/bash  " has to arrive as /bin/bash although SHELL names
    // /bin/sh.
    EXPECT_EQ(sh.query("$0"), c.expected) << c.override_shell.value_or("<unset>");
  }
}

TEST_F(PtyShell, DefaultShellNameIsShellUnchangedElseTheFirstKnownShellOnDisk) {
  // Unlike the override, SHELL is not trimmed or checked: the outer blanks and a path that need
  // not exist come back as they are.
  env_.set("SHELL", " /opt/odd shell ");
  EXPECT_EQ(default_shell_name(), " /opt/odd shell ");

  env_.set("SHELL", std::nullopt);
  // Stays empty if none of the three exists. The order decides: with only bash and sh on disk,
  // /bin/bash is expected. F_OK asks for existence, not for the right to execute.
  std::optional<std::string> expected;
  for (const char* known : {"/bin/zsh", "/bin/bash", "/bin/sh"}) {
    if (::access(known, F_OK) == 0) {
      expected = known;
      break;
    }
  }
  EXPECT_EQ(default_shell_name(), expected);
}

TEST_F(PtyShell, TerminalVariablesOverrideInheritedOnesAndTheRestIsInherited) {
  // TERM and LANG start with values that differ from the expected ones, so a match shows they were
  // replaced; the probe variable must come through untouched.
  env_.set("TERM", "dumb");
  env_.set("LANG", "C");
  env_.set("KELVRA_PTY_PROBE", "inherited value");
  PtyState state;
  ShellSession sh(state, state.create(std::nullopt));
  EXPECT_EQ(sh.query("$TERM|$COLORTERM|$FORCE_COLOR|$LANG|$LC_ALL|$CLICOLOR|$CLICOLOR_FORCE|"
                     "$LSCOLORS|$KELVRA_PTY_PROBE"),
            std::string("xterm-256color|truecolor|1|") + terminal_locale() + "|" +
                terminal_locale() + "|1|1|Gxfxcxdxbxegedabagacad|inherited value");
  // en_US.UTF-8 unless the system lacks it, in which case the always-present C.UTF-8.
  EXPECT_TRUE(std::string(terminal_locale()) == "en_US.UTF-8" ||
              std::string(terminal_locale()) == "C.UTF-8");
}

// Gives the home folder from the user database, or "/" if the user has no entry there. Returning a
// string copies the text out of the storage that getpwuid may reuse on its next call.
std::string password_home() {
  struct passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr ? pw->pw_dir : "/";
}

TEST_F(PtyShell, FolderHomeAndHistoryFile) {
  TempDir project;
  TempDir data;
  env_.set("XDG_DATA_HOME", data.path());
  const std::string home = home_.path();
  const std::string p = project.path();
  const std::string app_data = data.path() + "/com.kelvraworkspace.app";
  // The path is computed without a trailing slash and also expected for the case with one, so both
  // spellings must lead to the same file.
  const std::string history = shell_history_file(app_data, p).string();
  // A missing folder makes the shell start in the home folder, yet its history still belongs to
  // the folder that was asked for.
  const std::string gone_history = shell_history_file(app_data, p + "/gone").string();
  struct Case {
    const char* what;
    bool home_set;
    std::optional<std::string> cwd;
    // ${HOME+set} prints "set" for an empty HOME too, which tells "set[]" (present but empty) from
    // "[]" (not set at all).
    std::string expected;  // pwd|HISTFILE|HOME set?[HOME]
  };
  const Case cases[] = {
      {"no folder", true, std::nullopt, home + "|/inherited/history|set[" + home + "]"},
      {"folder", true, p, p + "|" + history + "|set[" + home + "]"},
      {"folder with slash", true, p + "/", p + "|" + history + "|set[" + home + "]"},
      {"missing folder", true, p + "/gone", home + "|" + gone_history + "|set[" + home + "]"},
      {"folder, HOME unset", false, p, p + "|" + history + "|set[]"},
      {"no folder, HOME unset", false, std::nullopt, password_home() + "|/inherited/history|[]"},
  };
  for (const auto& c : cases) {
    env_.set("HOME", c.home_set ? std::optional<std::string>(home) : std::nullopt);
    env_.set("HISTFILE", "/inherited/history");
    PtyState state;
    ShellSession sh(state, state.create(c.cwd));
    // pwd -P prints the path with symbolic links resolved, so the temporary paths compared with it
    // must not contain any.
    EXPECT_EQ(sh.query("$(pwd -P)|$HISTFILE|${HOME+set}[$HOME]"), c.expected) << c.what;
  }
}

TEST_F(PtyShell, HistoryIsKeptPerFolderUnderTheDataFolderNeverInTheProject) {
  TempDir project;
  TempDir other;
  TempDir data;
  env_.set("XDG_DATA_HOME", data.path());
  env_.set("KELVRA_WORKSPACE_SHELL", "/bin/bash");
  const auto history_dir =
      std::filesystem::path(data.path()) / "com.kelvraworkspace.app" / "shell-history";
  // Two terminals of one folder share a history file; another folder has its own.
  const auto run = [&](const std::string& folder, const std::string& command) {
    PtyState state;
    ShellSession sh(state, state.create(folder));
    // An empty HISTCONTROL keeps bash from dropping lines, and history -a writes them out at once
    // instead of at exit. The echoed command line holds "done-$((6*7))", so "done-42" can come
    // only from running it.
    sh.type("HISTCONTROL=; set -o history; " + command + "; history -a; echo done-$((6*7))\n");
    ASSERT_TRUE(sh.await("done-42"));
  };
  // The second run names the same folder with a slash at the end, and its command has to land in
  // the same file as the first.
  run(project.path(), "echo first secret");
  run(project.path() + "/", "echo second");
  run(other.path(), "echo elsewhere");

  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(project.path()) / ".shell_history"));
  EXPECT_TRUE(std::filesystem::is_empty(project.path()));
  const auto mine = read_text(shell_history_file(history_dir.parent_path(), project.path()));
  EXPECT_NE(mine.find("first secret"), std::string::npos) << mine;
  EXPECT_NE(mine.find("echo second"), std::string::npos) << mine;
  EXPECT_EQ(mine.find("elsewhere"), std::string::npos) << mine;
  const auto theirs = read_text(shell_history_file(history_dir.parent_path(), other.path()));
  EXPECT_NE(theirs.find("elsewhere"), std::string::npos) << theirs;
  // perms::all covers the read, write and execute bits, so the folder must have exactly 0700
  // there; set-id and sticky bits are not compared.
  EXPECT_EQ(std::filesystem::status(history_dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(PtyShell, AHistoryFileThatIsNotARegularFileIsNotHandedToTheShell) {
  // Bash opens its history file before its first prompt: a FIFO there held it forever.
  TempDir project;
  TempDir data;
  env_.set("XDG_DATA_HOME", data.path());
  env_.set("KELVRA_WORKSPACE_SHELL", "/bin/bash");
  // Printed by bash before each prompt, so the first one shows that it was reached.
  env_.set("PROMPT_COMMAND", "echo PROMPT$((6*7))");
  const auto history = shell_history_file(data.path() + "/com.kelvraworkspace.app", project.path());
  struct Case {
    const char* what;
    // Runs after the history folder has been recreated empty, so it can create its entry directly.
    std::function<void()> make;  // puts something at the history file's place
    bool used;                   // whether it becomes HISTFILE
  };
  const Case cases[] = {
      {"nothing yet", [] {}, true},
      {"a regular file", [&] { std::ofstream(history) << "echo old\n"; }, true},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0); }, false},
      {"a folder", [&] { std::filesystem::create_directory(history); }, false},
      {"a link to a FIFO",
       [&] {
         // Opening the link would open the FIFO behind it and wait in the same way, so it must be
         // refused as well.
         ASSERT_EQ(::mkfifo((data / "fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(data / "fifo", history);
       },
       false},
  };
  for (const auto& c : cases) {
    // Removes what the previous case left, whatever its type. The link's target lies outside the
    // history folder and is removed separately; without the recreated folder the next case could
    // not make its entry.
    std::filesystem::remove_all(history.parent_path());
    std::filesystem::remove(data / "fifo");
    std::filesystem::create_directories(history.parent_path());
    c.make();
    env_.set("HISTFILE", "/inherited/history");
    PtyState state;
    ShellSession sh(state, state.create(project.path()));
    // Waiting for the prompt first reports a shell stuck in start-up as such, before the query is
    // tried.
    EXPECT_TRUE(sh.await("PROMPT42")) << c.what << ": no prompt";
    // When the file is refused, HISTFILE keeps its inherited value instead of being cleared.
    EXPECT_EQ(sh.query("$HISTFILE"), c.used ? history.string() : "/inherited/history") << c.what;
  }
}

TEST_F(PtyShell, SessionIs24By80UntilResized) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  EXPECT_EQ(sh.query("$(stty size)"), "24 80");
  // Rows come before columns here, the same order in which stty size prints them.
  state.resize(id, 40, 132);
  EXPECT_EQ(sh.query("$(stty size)"), "40 132");
}

}  // namespace
}  // namespace kelvra
