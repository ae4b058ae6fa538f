// A page that reloads lets go of its terminals; the next page attaches them again by
// terminal id and draws their screens as they are, at the size they have now, and only
// terminals that no page claims within the grace period are closed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "common/errors.h"
#include "pty/pty_session.h"
#include "pty/pty_state.h"
#include "pty/terminal_screen.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::process_gone;
using testing::ShellSession;
using testing::TempDir;

class PtyReattach : public testing::PtyFixture {};

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// The screen an attached session's snapshot draws into a fresh terminal of its size.
std::unique_ptr<TerminalScreen> drawn(const AttachedSession& a) {
  auto screen = std::make_unique<TerminalScreen>(a.rows, a.cols);
  screen->feed(a.screen);
  return screen;
}

// The drawn screen's scrollback and screen rows as one text, a line each.
std::string text_of(const TerminalScreen& screen) {
  std::string out;
  for (const auto& line : screen.scrollback_text()) out += line + "\n";
  for (const auto& line : screen.screen_text()) out += line + "\n";
  return out;
}

// Attaches `terminal` for `owner` until its screen shows `needle` (every attach returns the
// whole screen, so nothing is missed by trying again).
std::optional<AttachedSession> attach_when(PtyState& state, const std::string& terminal,
                                           std::uint64_t owner, const std::string& needle) {
  std::optional<AttachedSession> got;
  eventually([&] {
    got = state.attach(terminal, owner);
    return got && text_of(*drawn(*got)).find(needle) != std::string::npos;
  });
  return got;
}

TEST_F(PtyReattach, OutputMadeWhileNoPageWasAttachedIsOnTheScreen) {
  PtyState state;
  TempDir project;
  const auto id = state.create(project.path(), 1, "term-a");
  ShellSession old_page(state, id);
  old_page.type("echo before-$((1+1))\n");
  ASSERT_TRUE(old_page.await("before-2"));  // read and drawn by the old page

  state.release_owned_by(1);  // the page reloads
  // The program goes on while no page is attached.
  state.write(id, "echo during-$((2+3))\n");

  const auto attached = attach_when(state, "term-a", 1, "during-5");
  ASSERT_TRUE(attached.has_value());
  EXPECT_EQ(attached->id, id);
  EXPECT_EQ(attached->cwd, project.path());
  EXPECT_EQ(attached->rows, 24);
  EXPECT_EQ(attached->cols, 80);
  EXPECT_FALSE(attached->ended);
  // The screen as it was (output the old page had read) and what came since.
  const std::string text = text_of(*drawn(*attached));
  EXPECT_NE(text.find("before-2"), std::string::npos);
  EXPECT_LT(text.find("before-2"), text.find("during-5"));

  // Reading goes on after the snapshot, without repeating it.
  ShellSession new_page(state, id);
  new_page.type("echo after-$((3+4))\n");
  const auto next = new_page.await("after-7");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->find("during-5"), std::string::npos) << *next;
}

TEST_F(PtyReattach, AFloodComesBackAsItsLastLinesInOrderWithoutAGap) {
  PtyState state;
  const auto id = state.create(std::nullopt, 1, "term-flood");
  ShellSession page(state, id);
  state.release_owned_by(1);
  // About 1.5 MiB of numbered lines while detached, then a last line.
  page.type(
      "i=0; while [ $i -lt 22000 ]; do echo \"line-$i "
      "...............................................\"; "
      "i=$((i+1)); done; echo flood-$((40+2))\n");
  const auto attached = attach_when(state, "term-flood", 2, "flood-42");
  ASSERT_TRUE(attached.has_value());
  const auto screen = drawn(*attached);
  EXPECT_EQ(screen->scrollback_rows(), TerminalScreen::kScrollbackRows);
  const std::string text = text_of(*screen);
  // Every line from the first kept one to the last, in order.
  const std::regex number("^line-([0-9]+) ");
  long expected = -1;
  long count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, number)) continue;
    const long n = std::stol(m[1]);
    if (expected >= 0) {
      ASSERT_EQ(n, expected) << "a line is missing";
    }
    expected = n + 1;
    ++count;
  }
  EXPECT_EQ(expected, 22000);
  EXPECT_GT(count, 4000);
}

TEST_F(PtyReattach, AScreenAttachedAtAnotherWidthShowsTheTypedLineWhole) {
  PtyState state;
  TempDir project;
  const auto id = state.create(project.path(), 1, "term-wide", 24, 160);
  ShellSession page(state, id);
  page.type("PS1='$ '\n");
  ASSERT_TRUE(page.await("$ "));
  // A command line typed at the wide terminal and not yet run.
  const std::string line =
      "echo '# appended from terminal' >> src/util.py; rm notes.txt; echo brand-new > "
      "added-now.txt";
  page.type(line);
  ASSERT_TRUE(page.await("added-now.txt"));
  state.release_owned_by(1);
  state.resize(id, 24, 40);  // the next page is narrower

  const auto attached = attach_when(state, "term-wide", 2, "brand");
  ASSERT_TRUE(attached.has_value());
  EXPECT_EQ(attached->cols, 40);
  const auto screen = drawn(*attached);
  std::string joined;
  for (const auto& row : screen->screen_text()) joined += row;
  EXPECT_NE(joined.find(line), std::string::npos) << joined;
}

TEST_F(PtyReattach, AShellThatEndedIsReportedOnceAndWhenAttached) {
  PtyState state;
  std::mutex mu;
  std::vector<std::pair<std::uint64_t, std::optional<int>>> exits;
  state.set_exit_listener([&](std::uint64_t id, std::optional<int> code) {
    std::lock_guard lock(mu);
    exits.emplace_back(id, code);
  });
  const auto id = state.create(std::nullopt, 1, "term-exit");
  state.write(id, "exit 3\n");
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mu);
    return !exits.empty();
  }));
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].first, id);
    EXPECT_EQ(exits[0].second, 3);
  }
  state.release_owned_by(1);
  const auto attached = state.attach("term-exit", 2);
  ASSERT_TRUE(attached.has_value());
  EXPECT_TRUE(attached->ended);
  EXPECT_EQ(attached->exit_code, 3);
  // Closing a session is not its shell ending by itself: no report.
  const auto other = state.create(std::nullopt, 1, "term-closed");
  state.close(other);
  std::this_thread::sleep_for(300ms);
  std::lock_guard lock(mu);
  EXPECT_EQ(exits.size(), 1u);
  state.set_exit_listener(nullptr);
}

TEST_F(PtyReattach, UnclaimedSessionsCloseAfterTheGraceAndOthersAtOnce) {
  PtyState state(300ms);
  const auto kept = state.create(std::nullopt, 1, "term-kept");
  const auto unclaimed = state.create(std::nullopt, 1, "term-unclaimed");
  const auto anonymous = state.create(std::nullopt, 1);
  const auto other_page = state.create(std::nullopt, 2, "term-other");
  const int unclaimed_shell = *state.shell_pid(unclaimed);

  state.release_owned_by(1);
  // A session no page can ask for by id is closed at once.
  EXPECT_EQ(error_of([&] { state.write(anonymous, "x"); }), "PTY instance is closed");
  // Another page's session is not taken; a released one is.
  EXPECT_FALSE(state.attach("term-other", 1).has_value());
  ASSERT_TRUE(state.attach("term-kept", 3).has_value());

  ASSERT_TRUE(eventually(
      [&] { return error_of([&] { state.write(unclaimed, "x"); }) == "PTY instance is closed"; }));
  EXPECT_FALSE(state.attach("term-unclaimed", 3).has_value());
  EXPECT_TRUE(eventually([&] { return process_gone(unclaimed_shell); }));
  // The claimed session and the other page's session live on past the grace.
  std::this_thread::sleep_for(400ms);
  EXPECT_NO_THROW(state.write(kept, "true\n"));
  EXPECT_NO_THROW(state.write(other_page, "true\n"));
}

TEST_F(PtyReattach, CommandsCreateWithATerminalIdAndAttachForTheCallingPage) {
  PtyState state;
  AppState app{&state};
  const CommandContext first{app, 5, nullptr};
  const CommandContext second{app, 6, nullptr};
  auto run = [&](const CommandContext& page, const char* name, const Json& args) {
    return run_command(*find_command(name), page, args);
  };
  const Json id = run(first, "pty_create", {{"cwd", nullptr}, {"terminalId", "t-1"}});
  EXPECT_TRUE(run(second, "pty_attach", {{"terminalId", "t-1"}}).is_null());  // still held
  run(first, "pty_write", {{"id", id}, {"data", "echo mark-$((5*5))\n"}});
  state.release_owned_by(5);
  Json attached;
  ASSERT_TRUE(eventually([&] {
    attached = run(second, "pty_attach", {{"terminalId", "t-1"}});
    return attached.is_object() &&
           attached["screen"].get<std::string>().find("mark-25") != std::string::npos;
  }));
  std::vector<std::string> keys;
  for (const auto& [key, value] : attached.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "screen", "rows", "cols", "cwd", "ended", "exitCode"}));
  EXPECT_EQ(attached["id"], id);
  EXPECT_TRUE(attached["cwd"].is_null());
  EXPECT_TRUE(run(second, "pty_attach", {{"terminalId", "t-unknown"}}).is_null());
}

}  // namespace
}  // namespace kelvra
