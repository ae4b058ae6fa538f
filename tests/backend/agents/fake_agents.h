#pragma once
// Fake agent programs for detection and install tests. Agents are probed along the PATH of
// the terminals' shell (here /bin/sh, a login shell), and a login shell's profile may reset
// PATH, so the fake programs' folder is put first on PATH both in this process's
// environment and in the profile of a private HOME. Each fake program appends
// "<name> <arguments>" to a call log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelvra::testing {

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FakeAgentsTest : public ::testing::Test {
 protected:
  FakeAgentsTest()
      : root_(tmp_.path()),
        bin_(root_ / "bin"),
        home_(root_ / "home"),
        log_(root_ / "calls.log"),
        home_env_("HOME", home_.string()),
        path_env_("PATH", bin_.string() + ":" + current_path()),
        shell_env_("KELVRA_WORKSPACE_SHELL", "/bin/sh") {
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(home_);
    std::ofstream(home_ / ".profile") << "PATH='" << bin_.string() << "':\"$PATH\"\nexport PATH\n";
  }

  // Writes an executable shell script `name` whose body follows the logging line.
  void fake_program(const std::string& name, std::string_view body) const {
    const auto file = bin_ / name;
    std::ofstream(file) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << log_.string() << "'\n"
                        << body << "\n";
    chmod(file.c_str(), 0755);
  }

  // Every call of a fake program so far, one "<name> <arguments>" line each.
  std::string calls() const { return read_text(log_); }

  const std::filesystem::path& bin() const { return bin_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  static std::string current_path() {
    const char* p = std::getenv("PATH");
    return p != nullptr ? p : "/usr/bin:/bin";
  }

  TempDir tmp_;
  std::filesystem::path root_;
  std::filesystem::path bin_;
  std::filesystem::path home_;
  std::filesystem::path log_;
  EnvGuard home_env_;
  EnvGuard path_env_;
  EnvGuard shell_env_;
};

}  // namespace kelvra::testing
