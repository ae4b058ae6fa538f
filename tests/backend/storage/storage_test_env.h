#pragma once
// A private data home for storage tests: XDG_DATA_HOME points at a fresh temporary folder
// for the duration of one test, and everything is restored afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/command.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace kelvra::testing {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.path();
    env_.set("XDG_DATA_HOME", root_.string());
    dir_ = root_ / "com.kelvraworkspace.app";
  }

  Json call(const std::string& name, const Json& args = Json::object()) {
    const CommandSpec* spec = find_command(name);
    if (spec == nullptr) throw CommandError("no such command " + name);
    AppState state;
    CommandContext ctx{state, 0, nullptr};
    return run_command(*spec, ctx, args);
  }
  // The error text of a failing call ("" when it succeeds).
  std::string error_of(const std::string& name, const Json& args = Json::object()) {
    try {
      call(name, args);
    } catch (const CommandError& e) {
      return e.what();
    }
    return "";
  }

  void write(const std::string& file, const std::string& bytes) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / file, std::ios::binary) << bytes;
  }
  std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::set<std::string> listing() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  TempDir tmp_;                 // removed after the test
  EnvGuard env_;                // restores XDG_DATA_HOME, HOME ... after the test
  std::filesystem::path root_;  // XDG_DATA_HOME
  std::filesystem::path dir_;
};

}  // namespace kelvra::testing
