// The session table: ids, error texts, closing, owners, the output listener and the
// command handlers.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "app/command.h"
#include "common/errors.h"
#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using testing::eventually;
using testing::ShellSession;

// The tests call PtyState directly, then through its output listener and last through the named
// commands, which reach the same table by way of AppState. A fresh table numbers its sessions from
// 0, so many tests use literal ids and take the next id as proof of whether a failed create used
// one up. Errors are compared by their text, which error_of extracts.
class PtyTable : public testing::PtyFixture {};

// Turns a CommandError into its message. A call that succeeds gives "<no error>", so a missing
// error shows up as a plain text mismatch; an exception of another type passes through and fails
// the test.
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST_F(PtyTable, IdsCountUpFromZeroAndAreNeverReused) {
  PtyState state;
  EXPECT_EQ(state.create(std::nullopt), 0u);
  state.close(0);
  EXPECT_EQ(state.create(std::nullopt), 1u);
  // Id 0 still denotes the closed session after id 1 was given out, so reading it yields nothing
  // rather than the new shell's output.
  EXPECT_EQ(state.read(0), "");
  EXPECT_EQ(state.create(std::nullopt), 2u);
}

TEST_F(PtyTable, ClosedAndUnknownIdsGiveTheirTexts) {
  PtyState state;
  state.create(std::nullopt);
  // Id 0 is the one id given out and is now closed; 1 and 9 below are therefore unknown, not
  // closed.
  state.close(0);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {"write closed", [&] { state.write(0, "x"); }, "PTY instance is closed"},
      {"write unknown", [&] { state.write(1, "x"); }, "PTY instance not found"},
      {"resize closed", [&] { state.resize(0, 10, 10); }, "PTY instance is closed"},
      {"resize unknown", [&] { state.resize(9, 10, 10); }, "PTY instance not found"},
      {"read unknown", [&] { state.read(1); }, "PTY instance not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.text) << c.what;

  // Reading a closed session gives empty data, while writing to it or resizing it is an error.
  EXPECT_EQ(state.read(0), "");
  EXPECT_NO_THROW(state.close(0));  // again: nothing to do
  EXPECT_NO_THROW(state.close(42));
}

TEST_F(PtyTable, AMissingShellFailsWithoutTakingAnId) {
  PtyState state;
  // One name has a slash and the other would be looked up in PATH; both must fail with the same
  // wording.
  for (const char* program : {"/no/such/shell", "kelvra-no-such-shell"}) {
    env_.set("KELVRA_WORKSPACE_SHELL", program);
    EXPECT_EQ(error_of([&] { state.create(std::nullopt); }),
              std::string("Unable to spawn ") + program +
                  " because it doesn't exist on the filesystem and was not found in PATH");
  }
  env_.set("KELVRA_WORKSPACE_SHELL", "sh");  // a bare name is found in PATH
  EXPECT_EQ(state.create(std::nullopt), 0u);
}

TEST_F(PtyTable, AFolderWithANulIsRefusedWithoutTakingAnId) {
  // chdir and HISTFILE would both see the folder cut short at the NUL.
  PtyState state;
  testing::TempDir project;
  // The length 11 counts the NUL and the ten characters after it; without it the string would end
  // at the NUL and be empty. The part before the NUL is an existing folder, so a shortened path
  // would have been accepted unnoticed.
  EXPECT_EQ(error_of([&] { state.create(project.path() + std::string("\0/elsewhere", 11)); }),
            "Invalid path");
  EXPECT_EQ(state.create(project.path()), 0u);
}

TEST_F(PtyTable, CloseOwnedByClosesOnlyThatOwnersSessions) {
  PtyState state;
  // The second argument is the owner. The session of owner 8 sits between the two of owner 7, so
  // closing must go by owner and not by a range of ids.
  const auto a = state.create(std::nullopt, 7);
  const auto b = state.create(std::nullopt, 8);
  const auto c = state.create(std::nullopt, 7);
  state.close_owned_by(7);
  EXPECT_EQ(error_of([&] { state.write(a, "x"); }), "PTY instance is closed");
  EXPECT_EQ(error_of([&] { state.write(c, "x"); }), "PTY instance is closed");
  EXPECT_NO_THROW(state.write(b, "true\n"));
  EXPECT_TRUE(state.shell_pid(b).has_value());
}

TEST_F(PtyTable, ListenerHearsOncePerEmptyToNonEmptyTransition) {
  PtyState state;
  std::mutex mu;
  std::vector<std::uint64_t> calls;
  // The mutex guards the list because the listener can run while the test thread is counting.
  state.set_output_listener([&](std::uint64_t id) {
    std::lock_guard lock(mu);
    calls.push_back(id);
  });
  auto count = [&] {
    std::lock_guard lock(mu);
    return calls.size();
  };
  const auto id = state.create(std::nullopt);
  ASSERT_TRUE(eventually([&] { return count() == 1; }));  // the prompt

  // More output while nobody reads: the queue was never empty again, so no new call.
  const auto before = state.queued_bytes(id);
  state.write(id, "echo more\n");
  // The echo of the typed line, "echo more" with its line end "\r\n", is 11 bytes, so growth
  // beyond 10 shows that new output has joined the unread prompt.
  ASSERT_TRUE(eventually([&] { return state.queued_bytes(id) > before + 10; }));
  EXPECT_EQ(count(), 1u);

  ShellSession sh(state, id);
  ASSERT_TRUE(sh.await("more\r\n"));  // drains the queue
  sh.type("echo again\n");
  // At least 2, not exactly 2: output may come in pieces, and a reader that empties the queue
  // between them causes further calls.
  ASSERT_TRUE(eventually([&] { return count() >= 2; }));
  std::lock_guard lock(mu);
  for (auto c : calls) EXPECT_EQ(c, id);
}

TEST_F(PtyTable, CommandsWorkOnTheStateAndTagSessionsWithTheirOrigin) {
  PtyState state;
  AppState app{&state};
  // The 5 is the origin that pty_create records as the session's owner; close_owned_by(5) below
  // relies on it.
  const CommandContext page{app, 5, nullptr};
  auto run = [&](const char* name, const Json& args) {
    return run_command(*find_command(name), page, args);
  };
  EXPECT_EQ(run("pty_create", {{"cwd", nullptr}}), 0);
  EXPECT_TRUE(run("pty_resize", {{"id", 0}, {"rows", 30}, {"cols", 100}}).is_null());
  EXPECT_TRUE(
      run("pty_write", {{"id", 0}, {"data", "echo cmd$((40+2)) $(stty size)\n"}}).is_null());
  // Reads are collected because the expected text may be split between two of them. "cmd42"
  // appears only in the result, as the echoed input still holds the arithmetic.
  std::string out;
  ASSERT_TRUE(eventually([&] {
    out += run("pty_read", {{"id", 0}}).at("data").get<std::string>();
    return out.find("cmd42 30 100") != std::string::npos;
  }));

  state.close_owned_by(5);  // the page that created it went away
  EXPECT_EQ(error_of([&] {
              run("pty_write", {{"id", 0}, {"data", "x"}});
            }),
            "PTY instance is closed");
  // Closing through the command stays harmless after the owner's sessions were closed, and a read
  // then reports seq 0 with empty data.
  EXPECT_TRUE(run("pty_close", {{"id", 0}}).is_null());
  EXPECT_EQ(run("pty_read", {{"id", 0}}), (Json{{"seq", 0}, {"data", ""}}));

  // A shell started at the page's size sees that size from its first line on.
  EXPECT_EQ(run("pty_create", {{"cwd", nullptr}, {"rows", 40}, {"cols", 132}}), 1);
  run("pty_write", {{"id", 1}, {"data", "echo size$((1+1)) $(stty size)\n"}});
  out.clear();
  ASSERT_TRUE(eventually([&] {
    out += run("pty_read", {{"id", 1}}).at("data").get<std::string>();
    return out.find("size2 40 132") != std::string::npos;
  }));
  // One size is below the lower limit and one above the upper. Cut to 16 bits, 70000 would become
  // 4464, a plausible width, so the range has to be checked before any narrowing.
  for (const Json& size : {Json{{"rows", 0}, {"cols", 80}}, Json{{"rows", 24}, {"cols", 70000}}}) {
    Json args = size;
    args["cwd"] = nullptr;
    EXPECT_EQ(error_of([&] { run("pty_create", args); }),
              "A terminal's rows and columns must be between 1 and 65535")
        << size.dump();
  }
}

}  // namespace
}  // namespace kelvra
