// The output notice carries a small piece of a terminal's output; what it takes and what
// reads take together is the whole output, in order, in whole characters.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ShellSession;

class PtyNotice : public testing::PtyFixture {};

bool starts_a_character(const std::string& s) {
  return s.empty() || (static_cast<unsigned char>(s.front()) & 0xC0) != 0x80;
}

TEST_F(PtyNotice, NoticesAndReadsTogetherHandOverTheWholeOutputInOrder) {
  PtyState state;
  const auto id = state.create(std::nullopt, 1, "t1");
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  // Lines of ten euro signs (three bytes each) and an "x", 33 bytes with CR LF: a notice's
  // limit falls inside a character unless it is cut back to the character's start.
  const std::string euros =
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xACx";
  constexpr int kLines = 20'000;
  sh.type("stty -echo; echo ST''ART; yes '" + euros + "' | head -n " + std::to_string(kLines) +
          "; echo EN''D\n");

  // Notices and reads take turns, as when a page draws small output from notices while
  // it reads a flood; some notices find the queue longer than they carry, some shorter.
  std::string all;
  std::size_t notices = 0;
  std::size_t cut_short = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (all.find("END\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 3; ++i) {
      const std::optional<OutputNotice> notice = state.take_notice(id);
      if (!notice) break;
      ++notices;
      EXPECT_LE(notice->data.size(), PtyState::kNoticeLimit);
      EXPECT_TRUE(starts_a_character(notice->data)) << "notice " << notices;
      if (notice->more && notice->data.size() < PtyState::kNoticeLimit) ++cut_short;
      all += notice->data;
    }
    const std::string piece = state.read(id);
    EXPECT_TRUE(starts_a_character(piece));
    all += piece;
    if (piece.empty()) std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(notices, 0u);
  EXPECT_GT(cut_short, 0u);  // a notice ended before a character that did not fit whole
  const auto start = all.find("START\r\n");
  const auto end = all.find("END\r\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += euros + "\r\n";
  EXPECT_EQ(all.substr(start + 7, end - start - 7), expected);
}

// Waits until the session has queued at least `at_least` bytes, without taking them.
bool queued_holds(PtyState& state, std::uint64_t id, std::size_t at_least) {
  return eventually([&] { return state.queued_bytes(id) >= at_least; });
}

TEST_F(PtyNotice, ANoticeCarriesOutputOnlyOnceAPageHasReadTheSession) {
  PtyState state;
  const auto id = state.create(std::nullopt, 1, "t1");
  ShellSession sh(state, id);
  EXPECT_FALSE(state.take_notice(id + 1).has_value());  // unknown

  // A fresh session: whoever made it may not be ready to draw, so the notice only
  // announces; the output stays for the first read.
  ASSERT_TRUE(queued_holds(state, id, 1));
  const auto before = state.queued_bytes(id);
  const auto first = state.take_notice(id);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data, "");
  EXPECT_TRUE(first->more);
  EXPECT_GE(state.queued_bytes(id), before);

  // Once read, a notice carries the whole of a short output and nothing is left.
  ASSERT_EQ(sh.query("ready"), "ready");
  sh.type("echo N''1\n");
  std::string got;
  ASSERT_TRUE(eventually([&] {
    if (auto n = state.take_notice(id)) got += n->data;
    return got.find("N1\r\n") != std::string::npos;
  }));

  // A page that attaches anew gets everything on its screen; its notices carry nothing
  // until it has read.
  state.release_owned_by(1);
  const auto attached = state.attach("t1", 2);
  ASSERT_TRUE(attached);
  EXPECT_NE(attached->screen.find("N1"), std::string::npos);
  sh.type("echo N''2\n");
  ASSERT_TRUE(queued_holds(state, id, 1));
  const auto after_attach = state.take_notice(id);
  ASSERT_TRUE(after_attach);
  EXPECT_EQ(after_attach->data, "");
  EXPECT_TRUE(after_attach->more);
  ASSERT_TRUE(sh.await("N2\r\n"));

  state.close(id);
  EXPECT_FALSE(state.take_notice(id).has_value());  // closed
}

TEST_F(PtyNotice, ASessionWithoutATerminalLeavesAllOfItsOutputToItsReads) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  sh.type("echo N''1\n");
  ASSERT_TRUE(queued_holds(state, id, 1));
  const auto notice = state.take_notice(id);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->data, "");
  EXPECT_TRUE(notice->more);
  EXPECT_TRUE(sh.await("N1\r\n"));
}

}  // namespace
}  // namespace kelvra
