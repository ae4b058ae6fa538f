#pragma once
// A private data home for storage tests: XDG_DATA_HOME points at a fresh temporary folder
// for the duration of one test, and everything is restored afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "app/command.h"

namespace kelvra::testing {

class SavedEnv {
 public:
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v;
  }
  ~SavedEnv() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kelvra-storage-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmp_ = tmpl;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    dir_ = root_ / "com.kelvraworkspace.app";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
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

  SavedEnv saved_xdg_{"XDG_DATA_HOME"};
  SavedEnv saved_home_{"HOME"};
  std::filesystem::path tmp_;   // the folder removed after the test
  std::filesystem::path root_;  // XDG_DATA_HOME
  std::filesystem::path dir_;
};

}  // namespace kelvra::testing
