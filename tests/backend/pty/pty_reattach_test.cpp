// A page that reloads lets go of its terminals; the next page attaches them again by
// terminal id and redraws their screens from the replay, and only terminals that no page
// claims within the grace period are closed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "app/command.h"
#include "common/errors.h"
#include "pty/pty_session.h"
#include "pty/pty_state.h"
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

// Attaches `terminal` for `owner` until its replay holds `needle` (every attach returns the
// whole replay, so nothing is missed by trying again).
std::optional<AttachedSession> attach_when(PtyState& state, const std::string& terminal,
                                           std::uint64_t owner, const std::string& needle) {
  std::optional<AttachedSession> got;
  eventually([&] {
    got = state.attach(terminal, owner);
    return got && got->replay.find(needle) != std::string::npos;
  });
  return got;
}

TEST_F(PtyReattach, OutputMadeWhileNoPageWasAttachedComesBackInTheReplay) {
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
  // The screen as it was (output the old page had read) and what came since.
  EXPECT_NE(attached->replay.find("before-2"), std::string::npos);
  EXPECT_LT(attached->replay.find("before-2"), attached->replay.find("during-5"));

  // Reading goes on after the replay, without repeating it.
  ShellSession new_page(state, id);
  new_page.type("echo after-$((3+4))\n");
  const auto next = new_page.await("after-7");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->find("during-5"), std::string::npos) << *next;
}

TEST_F(PtyReattach, TheReplayKeepsTheLastMebibyteWholeLinesWithoutAGap) {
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
  const std::string& replay = attached->replay;
  EXPECT_LE(replay.size(), PtySession::kReplayLimit);
  EXPECT_GT(replay.size(), PtySession::kReplayLimit * 9 / 10);
  EXPECT_TRUE(replay.starts_with("line-")) << replay.substr(0, 40);
  // Every line from the first kept one to the last, in order.
  const std::regex number("line-([0-9]+) ");
  long expected = -1;
  long count = 0;
  for (auto it = std::sregex_iterator(replay.begin(), replay.end(), number);
       it != std::sregex_iterator(); ++it) {
    const long n = std::stol((*it)[1]);
    if (expected >= 0) {
      ASSERT_EQ(n, expected) << "a line is missing";
    }
    expected = n + 1;
    ++count;
  }
  EXPECT_EQ(expected, 22000);
  EXPECT_GT(count, 10000);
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
           attached["replay"].get<std::string>().find("mark-25") != std::string::npos;
  }));
  std::vector<std::string> keys;
  for (const auto& [key, value] : attached.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "replay", "cwd"}));
  EXPECT_EQ(attached["id"], id);
  EXPECT_TRUE(attached["cwd"].is_null());
  EXPECT_TRUE(run(second, "pty_attach", {{"terminalId", "t-unknown"}}).is_null());
}

}  // namespace
}  // namespace kelvra
