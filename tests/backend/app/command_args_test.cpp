// Arguments are checked against each command's declaration before the command runs, and
// values quoted back in errors are cut short, as seen from the real executable's command
// line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

// Runs each request through `invoke --stdin` with its data home in `home`; one answer
// ({"ok": …} or {"error": …}) per request.
std::vector<Json> invoke_all(const std::filesystem::path& home, const std::vector<Json>& requests) {
  // The temporary stream is flushed and closed when this statement ends, so the file is complete
  // before the child process reads it. dump() escapes line breaks inside strings, which keeps each
  // request on one line.
  std::ofstream(home / "requests.jsonl") << [&] {
    std::string lines;
    for (const auto& r : requests) lines += r.dump() + "\n";
    return lines;
  }();
  // XDG_DATA_HOME is set for the child process alone. KELVRA_BINARY must be defined as a string
  // literal, since it is joined to its neighbours by literal concatenation.
  const std::string command = "XDG_DATA_HOME='" + home.string() +
                              "' '" KELVRA_BINARY "' invoke --stdin < '" +
                              (home / "requests.jsonl").string() + "'";
  std::vector<Json> answers;
  FILE* pipe = popen(command.c_str(), "r");
  // The empty list makes the callers' size assertions fail, so a pipe that could not be opened
  // does not pass unnoticed.
  if (pipe == nullptr) return answers;
  std::string out;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), buf.size(), pipe) != nullptr) out += buf.data();
  // pclose waits for the child and returns its status. Zero is expected even when requests are
  // refused, because a refusal is an answer and not a failed run.
  EXPECT_EQ(pclose(pipe), 0);
  std::size_t start = 0;
  // Takes one answer per line. Text after the last newline is not parsed, and a line that is no
  // JSON makes parse throw, which fails the test.
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    answers.push_back(Json::parse(out.substr(start, nl - start)));
  }
  return answers;
}

// One request and the exact error text it must be answered with.
struct ArgCase {
  const char* command;
  Json args;
  std::string error;
};

// The cases hold apart a missing key, a null and a value of another type. Null `args` count as an
// object without keys, and `Data` does not stand in for `data`.
TEST(CommandArgs, AMissingNullOrMistypedStringIsRefusedBeforeTheCommandRuns) {
  testing::TempDir home;
  const std::string root = home.path();
  const std::string save = "invalid args `data` for command `save_settings`: ";
  const std::string read = "invalid args `relativePath` for command `project_read_file`: ";
  const ArgCase cases[] = {
      {"save_settings", Json::object(), save + "missing required key, expected a string"},
      {"save_settings", nullptr, save + "missing required key, expected a string"},
      {"save_settings", {{"data", nullptr}}, save + "expected a string, got null"},
      {"save_settings", {{"data", 5}}, save + "expected a string, got 5"},
      {"save_settings", {{"data", {"x"}}}, save + "expected a string, got [\"x\"]"},
      {"save_settings", {{"Data", "{}"}}, save + "missing required key, expected a string"},
      {"project_read_file",
       {{"rootPath", root}, {"relativePath", nullptr}},
       read + "expected a string, got null"},
      {"project_read_file", {{"rootPath", root}}, read + "missing required key, expected a string"},
      {"project_read_file",
       {{"rootPath", nullptr}, {"relativePath", "a"}},
       "invalid args `rootPath` for command `project_read_file`: expected a string, got null"},
  };
  std::vector<Json> requests;
  for (const auto& c : cases) requests.push_back({{"command", c.command}, {"args", c.args}});
  const auto answers = invoke_all(home.path(), requests);
  // Has to stop the test on a mismatch, since the loop below uses the index of an answer to pick
  // its case.
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], Json({{"error", cases[i].error}})) << cases[i].args.dump();
  }
  // None of the refused saves reached the disk.
  EXPECT_FALSE(std::filesystem::exists(home / "com.kelvraworkspace.app"));
}

TEST(CommandArgs, ValuesEchoedInErrorsAreCutToTheirStartAndANulDoesNotCutThem) {
  testing::TempDir home;
  // 10 MB, with a NUL near the start.
  const std::string value = std::string("x\0y", 3) + std::string(10'000'000, 'z');
  // The limit of 80 characters applies to the escaped text: `x`, the six characters of the escaped
  // NUL and `y` make 8, and 72 times `z` fill the rest. The last three bytes are the UTF-8 form of
  // the ellipsis.
  const std::string excerpt = "x\\u0000y" + std::string(72, 'z') + "\xE2\x80\xA6";
  // The explicit length keeps the NUL and the `b`; built from the bare literal, the string would
  // end after `a`.
  const std::string nul_id("a\0b", 3);
  const ArgCase cases[] = {
      {"clear_storage", {{"storageType", value}}, "Unknown storage type: " + excerpt},
      {"agent_detect", {{"agentType", value}}, "Unknown agent type: " + excerpt},
      {"agent_install", {{"agentType", value}}, "No installer configured for " + excerpt},
      // A terminal id with a NUL is refused outright.
      {"pty_create", {{"cwd", nullptr}, {"terminalId", nul_id}}, "Invalid terminal id"},
      {"pty_attach", {{"terminalId", nul_id}}, "Invalid terminal id"},
  };
  std::vector<Json> requests;
  // Here the long value is the command name itself, so this request stands outside the table and
  // shifts the answers by one: cases[i] is answered by answers[i + 1].
  requests.push_back({{"command", value}, {"args", Json::object()}});
  for (const auto& c : cases) requests.push_back({{"command", c.command}, {"args", c.args}});
  const auto answers = invoke_all(home.path(), requests);
  ASSERT_EQ(answers.size(), std::size(cases) + 1);
  EXPECT_EQ(answers[0], Json({{"error", "Unknown command: " + excerpt}}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(answers[i + 1], Json({{"error", cases[i].error}})) << cases[i].command;
  }
}

}  // namespace
}  // namespace kelvra
