/*
 * Runs Git for the tests, sets up throwaway repositories and runs a function without root's
 * rights. `TempRepo` does its Git work through `git_ok`, so a failing setup step is recorded as a
 * test failure with Git's error text, and the test goes on.
 */
#include "git/temp_repo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process/process_runner.h"

namespace kelvra::testing {

std::string git_ok(const std::string& cwd, const std::vector<std::string>& args) {
  const CapturedOutput out = run_git_output(cwd, args);
  std::string joined;
  for (const auto& a : args) joined += " " + a;
  EXPECT_TRUE(out.success) << "git" << joined << ": " << out.err;
  return out.out;
}

std::string without_root(const std::function<std::string()>& f) {
  if (geteuid() != 0) return f();
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string result = "(could not drop root)";
    // The group has to change first: once the user is no longer root, the process may not switch
    // its group.
    if (setgid(65534) == 0 && setuid(65534) == 0) result = f();
    const ssize_t n = write(fds[1], result.data(), result.size());
    _exit(n == static_cast<ssize_t>(result.size()) ? 0 : 1);
  }
  // The parent must close its own write end, or the read loop below would never see the end of the
  // pipe.
  close(fds[1]);
  std::string result;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

TempRepo::TempRepo() {
  git({"init", "-q", "-b", "main"});
  // One write instead of a git run per setting: process starts dominate test time.
  std::ofstream config(*this / ".git/config", std::ios::app);
  config << "[user]\n\tname = Test User\n\temail = test@example.com\n"
         << "[commit]\n\tgpgsign = false\n[core]\n\tautocrlf = false\n";
}

void TempRepo::write(std::string_view rel, std::string_view content) const {
  write_file(*this / rel, content);
}

void TempRepo::commit_all(const std::string& message) const {
  git({"add", "-A"});
  git({"commit", "-q", "-m", message});
}

}  // namespace kelvra::testing
