// Output and input through a real terminal: whole characters, a bounded queue that loses
// nothing, and writes that never wait for the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "pty/pty_state.h"
#include "pty_test_support.h"

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ShellSession;
using testing::TempDir;

class PtyOutput : public testing::PtyFixture {};

const std::string kReplacement = "\xEF\xBF\xBD";

TEST_F(PtyOutput, CharactersSplitAcrossReadsArriveWhole) {
  struct Case {
    const char* command;   // the pause makes the reader see the bytes in two reads
    std::string expected;  // as text
  };
  const Case cases[] = {
      {"printf 'X\\303'; sleep 0.3; printf '\\251Y\\n'", "X\xC3\xA9Y"},                    // é
      {"printf 'X\\360\\237'; sleep 0.3; printf '\\230\\200Y\\n'", "X\xF0\x9F\x98\x80Y"},  // 😀
      {"printf 'X\\342\\202'; sleep 0.3; printf 'Y\\n'", "X" + kReplacement + "Y"},  // cut short
      {"printf 'X\\377Y\\n'", "X" + kReplacement + "Y"},                             // invalid byte
  };
  PtyState state;
  ShellSession sh(state, state.create(std::nullopt));
  for (const auto& c : cases) {
    sh.type(std::string(c.command) + "\n");
    const auto seen = sh.await(c.expected);
    ASSERT_TRUE(seen) << c.command;
    const auto replacements = std::count(c.expected.begin(), c.expected.end(), '\xBD');
    EXPECT_EQ(std::count(seen->begin(), seen->end(), '\xBD'), replacements) << c.command;
  }
}

TEST_F(PtyOutput, UnreadFloodStaysBoundedAndArrivesWithoutLoss) {
  constexpr std::size_t kFlood = 50'000'000;
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  // 50 MB of 'z' (octal 172) between two markers the typed line does not contain.
  sh.type("stty -echo; echo ST''ART; head -c " + std::to_string(kFlood) +
          " /dev/zero | tr '\\000' '\\172'; echo EN''D\n");

  // Every look at the queue, while nobody reads and while it is drained, finds it within
  // the bound plus at most one more batch. (How it holds over a long unread flood is
  // measured by bench/pty_throughput.)
  const std::size_t bound = PtyState::kOutputLimit + 256 * 1024;
  std::size_t largest = 0;
  const auto look = [&] {
    largest = std::max(largest, state.queued_bytes(id));
    return largest;
  };
  ASSERT_TRUE(eventually([&] { return look() >= PtyState::kOutputLimit; }));

  std::string all;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::size_t from = all.size() > 8 ? all.size() - 8 : 0;
    look();
    const std::string more = state.read(id);
    if (more.empty()) std::this_thread::sleep_for(1ms);
    all += more;
    if (all.find("END\r\n", from) != std::string::npos) break;
  }
  const auto start = all.find("START\r\n");
  const auto end = all.find("END\r\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string_view flood = std::string_view(all).substr(start + 7, end - start - 7);
  EXPECT_EQ(flood.size(), kFlood);
  EXPECT_EQ(static_cast<std::size_t>(std::count(flood.begin(), flood.end(), 'z')), kFlood);
  EXPECT_LE(largest, bound);
}

TEST_F(PtyOutput, AReadHandsOverABoundedPieceOfWholeCharacters) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  // About 1 MB of lines of ten euro signs (three bytes each) between two markers, read only
  // once all of it waits: pieces of a fixed size would end inside a character.
  const std::string euros =
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  constexpr int kLines = 32'000;
  sh.type("stty -echo; echo ST''ART; yes '" + euros + "' | head -n " + std::to_string(kLines) +
          "; echo EN''D\n");
  ASSERT_TRUE(eventually([&] { return state.queued_bytes(id) >= 3 * PtyState::kTakeLimit; }));

  std::string all;
  std::size_t pieces = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (all.find("END\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    const std::string piece = state.read(id);
    if (piece.empty()) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    ++pieces;
    EXPECT_LE(piece.size(), PtyState::kTakeLimit);
    // Starts with a character's first byte, and the next piece does too.
    EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80) << "piece " << pieces;
    all += piece;
  }
  EXPECT_GE(pieces, 3u);
  const auto start = all.find("START\r\n");
  const auto end = all.find("END\r\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += euros + "\r\n";
  EXPECT_EQ(all.substr(start + 7, end - start - 7), expected);
}

TEST_F(PtyOutput, WritingToAShellThatDoesNotReadReturns) {
  PtyState state;
  const auto id = state.create(std::nullopt);
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  // A program in the foreground that reads nothing for 30 s, and tells its pid.
  sh.type("sh -c 'echo \"SLEEPER$((0)):$$:\"; exec sleep 30'\n");
  ASSERT_TRUE(sh.await("SLEEPER0:"));
  const auto pid_text = sh.await(":");
  ASSERT_TRUE(pid_text);
  const int sleeper = std::stoi(pid_text->substr(0, pid_text->size() - 1));
  std::string megabyte;
  while (megabyte.size() < (1u << 20)) megabyte += "# a line nobody reads for a while\n";
  state.write(id, megabyte);
  state.write(id, "echo after\n");
  // Both writes returned while the only program that could take the input still slept: a
  // write that waited for room would have returned only after it ended.
  EXPECT_FALSE(testing::process_gone(sleeper));
}

TEST_F(PtyOutput, InputTheTerminalCannotTakeYetArrivesInOrder) {
  TempDir project;
  PtyState state;
  const auto id = state.create(project.path());
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  sh.type("stty -echo; cat > typed.txt; stty echo; echo CAT$((0))DONE\n");
  std::ostringstream lines;
  for (int i = 0; i < 20000; ++i) lines << "line " << i << " abcdefghijklmnopqrstuvwxyz\n";
  const std::string data = lines.str();
  state.write(id, data);
  state.write(id, "\x04");  // end of input for cat
  ASSERT_TRUE(sh.await("CAT0DONE"));
  std::ifstream in(project.path() + "/typed.txt", std::ios::binary);
  const std::string typed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(typed.size(), data.size());
  EXPECT_TRUE(typed == data);
}

TEST_F(PtyOutput, MegabytesOfInputForASlowReaderArriveWholeAndInOrder) {
  // Far more input than the terminal holds, typed in pieces while earlier pieces still
  // wait: the waiting input is compacted several times on its way (first once more than
  // a megabyte of it has gone through), and not a byte may be lost, doubled or moved.
  TempDir project;
  PtyState state;
  const auto id = state.create(project.path());
  ShellSession sh(state, id);
  ASSERT_EQ(sh.query("ready"), "ready");
  sh.type(
      "stty -echo; echo QUIET$((0)); sleep 1; cat > typed.txt; stty echo; echo CAT$((0))DONE\n");
  ASSERT_TRUE(sh.await("QUIET0"));
  std::string data;
  for (int piece = 0; piece < 12; ++piece) {
    std::ostringstream lines;
    for (int i = 0; i < 12000; ++i) lines << "piece " << piece << " line " << i << " abcdefghijk\n";
    data += lines.str();
    state.write(id, lines.str());
  }
  ASSERT_GT(data.size(), 4u << 20);
  state.write(id, "\x04");  // end of input for cat
  ASSERT_TRUE(sh.await("CAT0DONE"));
  std::ifstream in(project.path() + "/typed.txt", std::ios::binary);
  const std::string typed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(typed.size(), data.size());
  EXPECT_TRUE(typed == data);
}

}  // namespace
}  // namespace kelvra
