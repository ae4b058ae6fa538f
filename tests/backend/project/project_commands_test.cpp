// The five commands through the real executable's command line, as a user would try them.
#include <gtest/gtest.h>

#include "common/json.h"
#include "git/temp_repo.h"
#include "process/process_runner.h"

namespace kelvra {
namespace {

// Runs every request through one `invoke --stdin` process (starting the executable is
// slow) and returns its answers, one {"ok": ...} or {"error": ...} object per request.
std::vector<Json> invoke_all(const testing::TempDir& dir, const std::vector<Json>& requests) {
  std::string lines;
  // dump escapes line breaks inside strings, so each request stays on one line.
  for (const auto& r : requests) lines += r.dump() + "\n";
  testing::write_file(dir / "requests.jsonl", lines);
  // The binary and the request file reach the shell as $0 and $1, so their paths need no quoting
  // inside the script; exec then replaces the shell with the binary.
  const CapturedOutput out = hidden_command_output(
      "sh", {"-c", "exec \"$0\" invoke --stdin < \"$1\"", KELVRA_BINARY, dir / "requests.jsonl"});
  EXPECT_TRUE(out.success) << out.err;
  std::vector<Json> answers;
  std::size_t start = 0;
  // An answer counts once its line break is found; text after the last one is dropped.
  for (std::size_t nl; (nl = out.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    answers.push_back(Json::parse(out.out.substr(start, nl - start)));
  }
  return answers;
}

Json call(const std::string& command, Json args) {
  return {{"command", command}, {"args", std::move(args)}};
}

TEST(ProjectCommands, WorkThroughTheCommandLine) {
  testing::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all();
  repo.write("a.txt", "one\ntwo\n");
  // The request file is written to a separate folder, or it would appear among the project's files
  // in the answers.
  testing::TempDir scratch;
  const std::string root = repo.path();

  const auto answers = invoke_all(
      scratch, {call("project_status", {{"rootPath", root}}),
                call("project_file_tree", {{"rootPath", root}}),
                call("project_file_snapshot", {{"rootPath", root}}),
                call("project_read_file", {{"rootPath", root}, {"relativePath", "a.txt"}}),
                call("project_read_file", {{"rootPath", root}, {"relativePath", "../a.txt"}}),
                call("project_file_pair",
                     {{"rootPath", root}, {"relativePath", "a.txt"}, {"oldRelativePath", nullptr}}),
                call("project_status", {{"rootPath", root + "/missing"}})});
  // Two of the seven requests fail, and each still gets its own answer in request order.
  ASSERT_EQ(answers.size(), 7u);
  EXPECT_EQ(answers[0].dump(),
            R"({"ok":{"rootPath":")" + root + R"(","gitRoot":")" + root +
                R"(","isGitRepo":true,"branch":"main","upstream":null,"files":[)"
                R"({"path":"a.txt","oldPath":null,"status":"M","additions":1,)"
                R"("deletions":0,"isUntracked":false}],"additions":1,"deletions":0}})");
  // The size is that of the text on disk, where the two lines are 4 bytes each. The .git folder is
  // not listed.
  EXPECT_EQ(answers[1].dump(), R"({"ok":[{"path":"a.txt","isDir":false,"size":8}]})");
  EXPECT_EQ(answers[2]["ok"][0]["path"], "a.txt");
  EXPECT_EQ(answers[3].dump(), R"({"ok":"one\ntwo\n"})");
  EXPECT_EQ(answers[4].dump(), R"({"error":"Path is outside the project root"})");
  // oldContent is the committed text and newContent the one on disk.
  EXPECT_EQ(answers[5].dump(),
            R"({"ok":{"path":"a.txt","oldContent":"one\n","newContent":"one\ntwo\n"}})");
  // The raw string needs its own delimiter because the text contains a parenthesis followed by a
  // quote.
  EXPECT_EQ(answers[6].dump(), R"j({"error":"No such file or directory (os error 2)"})j");
}

}  // namespace
}  // namespace kelvra
