// `invoke` on input that once crashed it, made it stop without a word or kept it busy for
// hours: deep nesting, huge values, objects with very many keys, overlong lines and an
// unreadable standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "common/json.h"
#include "process/process_runner.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

// Runs `script` with `sh -c`, "$0" being the executable.
CapturedOutput sh(const std::string& script) {
  return hidden_command_output("sh", {"-c", script, KELVRA_BINARY});
}

std::string deep_array(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(InvokeInput, DeepOrHugeRequestsAreRefusedAndReadingGoesOn) {
  testing::TempDir dir;
  const std::string rows_value = "\"" + std::string(10'000'000, '7') + "\"";
  testing::write_file(dir / "requests",
                      R"({"command": "dir_exists", "args": {"path": )" + deep_array(30000) +
                          "}}\n" + deep_array(1'000'000) + "\n" +
                          R"({"command": "pty_resize", "args": {"id": 0, "rows": )" + rows_value +
                          R"(, "cols": 80}})" + "\n" +
                          R"({"command": "dir_exists", "args": {"path": "/"}})" + "\n");
  const CapturedOutput out = sh("exec \"$0\" invoke --stdin < '" + (dir / "requests") + "'");
  EXPECT_TRUE(out.success) << out.err;
  EXPECT_EQ(out.out,
            R"({"error":"invalid JSON: nested deeper than 512 levels"})"
            "\n"
            R"({"error":"invalid JSON: nested deeper than 512 levels"})"
            "\n"
            R"({"error":"invalid args `rows` for command `pty_resize`: expected an unsigned )"
            R"(16-bit integer, got \")" +
                std::string(79, '7') + "\xE2\x80\xA6\"}\n" + R"({"ok":true})" + "\n");
}

TEST(InvokeInput, ARequestWhoseArgumentsHaveAMillionKeysIsAnswered) {
  // Keys the command does not declare are ignored; parsing them once took hours.
  testing::TempDir dir;
  std::string args = R"({"path": "/")";
  for (int i = 0; i < 1'000'000; ++i)
    args += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  testing::write_file(dir / "requests",
                      R"({"command": "dir_exists", "args": )" + args + "}}\n" +
                          R"({"command": "dir_exists", "args": {"path": "/nowhere/at/all"}})" +
                          "\n");
  const CapturedOutput out = sh("exec \"$0\" invoke --stdin < '" + (dir / "requests") + "'");
  EXPECT_TRUE(out.success) << out.err;
  EXPECT_EQ(out.out, "{\"ok\":true}\n{\"ok\":false}\n");
}

TEST(InvokeInput, AnOverlongLineIsAnsweredWithAnErrorAndReadingGoesOn) {
  // One byte more than the 64 MiB a request line may hold.
  const CapturedOutput out =
      sh("{ head -c 67108865 /dev/zero | tr '\\0' x; echo; "
         "echo '{\"command\": \"dir_exists\", \"args\": {\"path\": \"/\"}}'; } | \"$0\" invoke "
         "--stdin");
  EXPECT_TRUE(out.success) << out.err;
  EXPECT_EQ(out.out, "{\"error\":\"request line longer than 64 MiB\"}\n{\"ok\":true}\n");
}

TEST(InvokeInput, AnUnreadableStandardInputIsAnErrorNotAnEnd) {
  const CapturedOutput out = sh("exec \"$0\" invoke --stdin < /");
  ASSERT_TRUE(WIFEXITED(out.wait_status));
  EXPECT_EQ(WEXITSTATUS(out.wait_status), 1);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "invoke: cannot read standard input: Is a directory (os error 21)\n");
}

TEST(InvokeInput, DeepArgumentsOnTheCommandLineAreRefused) {
  const CapturedOutput out =
      sh("exec \"$0\" invoke dir_exists '{\"path\": " + deep_array(30000) + "}'");
  ASSERT_TRUE(WIFEXITED(out.wait_status));
  EXPECT_EQ(WEXITSTATUS(out.wait_status), 1);
  EXPECT_EQ(out.err, "invalid JSON arguments: nested deeper than 512 levels\n");
}

}  // namespace
}  // namespace kelvra
