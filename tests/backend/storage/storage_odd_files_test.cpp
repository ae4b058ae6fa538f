// What the storage commands do with things that are not plain documents in the data
// folder: FIFOs, devices and links to them in a document's place, and temporary files
// that interrupted saves left behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "storage_test_env.h"

namespace kelvra::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// Should a call wait on the FIFO after all, this opens its writing end again and again
// after a long grace period, so that the stuck open returns: the test then fails instead
// of hanging the run. `used()` tells whether that was needed.
class FifoRescue {
 public:
  explicit FifoRescue(const std::filesystem::path& fifo)
      : thread_([this, fifo] {
          std::unique_lock lock(mu_);
          std::chrono::milliseconds wait = 20s;
          while (!cv_.wait_for(lock, wait, [this] { return done_; })) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              used_ = true;
              ::close(fd);
            }
            wait = 100ms;
          }
        }) {}
  ~FifoRescue() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool used() {
    std::lock_guard lock(mu_);
    return used_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool used_ = false;
  std::thread thread_;
};

// How the settings document is replaced by something that is not a regular file.
enum class Odd { Fifo, LinkToFifo, LinkToDevice };

const char* name_of(Odd odd) {
  switch (odd) {
    case Odd::Fifo:
      return "a FIFO";
    case Odd::LinkToFifo:
      return "a link to a FIFO";
    case Odd::LinkToDevice:
      return "a link to /dev/null";
  }
  return "?";
}

class OddStateFile : public StorageTest {
 protected:
  // Puts `odd` in place of settings.json; returns the FIFO involved ("" for none).
  std::filesystem::path make(Odd odd) {
    std::filesystem::create_directories(dir_);
    const auto doc = dir_ / "settings.json";
    const auto fifo = odd == Odd::Fifo ? doc : root_ / "elsewhere.fifo";
    if (odd != Odd::LinkToDevice) {
      EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    }
    if (odd == Odd::LinkToFifo) std::filesystem::create_symlink(fifo, doc);
    if (odd == Odd::LinkToDevice) std::filesystem::create_symlink("/dev/null", doc);
    return odd == Odd::LinkToDevice ? std::filesystem::path() : fifo;
  }
};

TEST_F(OddStateFile, LoadAndStatsRefuseItWithoutWaiting) {
  for (const Odd odd : {Odd::Fifo, Odd::LinkToFifo, Odd::LinkToDevice}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove(root_ / "elsewhere.fifo");
    const auto fifo = make(odd);
    write("workspaces.json", std::string(1024, 'w'));
    std::optional<FifoRescue> rescue;
    if (!fifo.empty()) rescue.emplace(fifo);

    // Like a damaged document: the load fails, so the page starts with its defaults.
    EXPECT_EQ(error_of("load_settings"), "Not a regular file") << name_of(odd);
    const Json stats = call("get_storage_stats");
    EXPECT_EQ(stats["settings_size"], 0.0) << name_of(odd);
    EXPECT_EQ(stats["workspaces_size"], 1.0) << name_of(odd);
    EXPECT_EQ(stats["total_size"], 1.0) << name_of(odd);
    if (rescue) {
      EXPECT_FALSE(rescue->used()) << name_of(odd) << ": a call waited on the FIFO";
    }
  }
}

TEST_F(OddStateFile, SaveKeepsItAsideAndWritesTheDocument) {
  // (Not tried with a link to a device here: a save that followed such a link would try
  // to replace the device itself.)
  const std::regex kept_name(R"(settings\.json\.corrupt-\d{8}T\d{6}Z)");
  for (const Odd odd : {Odd::Fifo, Odd::LinkToFifo}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove(root_ / "elsewhere.fifo");
    const auto fifo = make(odd);
    FifoRescue rescue(fifo);

    call("save_settings", {{"data", "{\"fontSize\":14}"}});
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / "settings.json")))
        << name_of(odd);
    EXPECT_EQ(call("load_settings"), "{\"fontSize\":14}") << name_of(odd);

    // The odd file itself is kept under a second name, and is still what it was.
    std::vector<std::string> others;
    for (const auto& name : listing()) {
      if (name != "settings.json") others.push_back(name);
    }
    ASSERT_EQ(others.size(), 1u) << name_of(odd);
    EXPECT_TRUE(std::regex_match(others[0], kept_name)) << others[0];
    const auto kept = std::filesystem::symlink_status(dir_ / others[0]).type();
    EXPECT_EQ(kept, odd == Odd::Fifo ? std::filesystem::file_type::fifo
                                     : std::filesystem::file_type::symlink)
        << name_of(odd);
    // Followed, the kept name leads to the FIFO as before.
    EXPECT_EQ(std::filesystem::status(dir_ / others[0]).type(), std::filesystem::file_type::fifo)
        << name_of(odd);
    EXPECT_FALSE(rescue.used()) << name_of(odd) << ": the save waited on the FIFO";
  }
}

// A process that has ended (and been reaped), or one that runs until the test is over.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class RunningProcess {
 public:
  RunningProcess() : pid_(::fork()) {
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~RunningProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

TEST_F(StorageTest, TemporaryFilesOfEndedSavesAreRemovedAtFirstUse) {
  const pid_t ended = ended_process();
  const RunningProcess running;
  auto temp = [](const char* doc, pid_t pid, const char* rest) {
    return std::string(".") + doc + ".tmp-" + std::to_string(pid) + rest;
  };
  const std::vector<std::string> removed = {
      temp("settings.json", ended, "-0"),
      temp("terminals.json", ended, "-17"),
  };
  const std::vector<std::string> kept = {
      temp("settings.json", running.pid(), "-0"),  // another instance, saving now
      temp("settings.json", ::getpid(), "-3"),     // this process's own
      temp("notes.json", ended, "-0"),             // not one of the documents
      temp("settings.json", ended, ""),            // not a save's name
      temp("settings.json", ended, "-0x"),
  };
  // Whichever command comes first after the start cleans up.
  const std::pair<std::string, Json> first_calls[] = {
      {"load_settings", Json::object()},
      {"save_workspaces", {{"data", "[]"}}},
      {"clear_storage", {{"storageType", "all"}}},
  };
  for (const auto& [command, args] : first_calls) {
    root_ = tmp_.path() + "/" + command;
    env_.set("XDG_DATA_HOME", root_.string());
    dir_ = root_ / "com.kelvraworkspace.app";
    for (const auto& name : removed) write(name, "half a save");
    for (const auto& name : kept) write(name, "kept");

    call(command, args);
    std::vector<std::string> want = kept;
    if (command == "save_workspaces") want.push_back("workspaces.json");
    EXPECT_THAT(listing(), UnorderedElementsAreArray(want)) << command;
  }
}

}  // namespace
}  // namespace kelvra::testing
