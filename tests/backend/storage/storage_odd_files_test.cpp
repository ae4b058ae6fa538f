// What the storage commands do with things that are not plain documents in the data
// folder: FIFOs, sockets, devices, folders, links to them or in a loop in a document's
// place, documents past the size limit, and temporary files that interrupted saves left
// behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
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
enum class Odd { Fifo, LinkToFifo, LinkToDevice, Socket, Directory, LinkToDirectory, LinkLoop };

struct OddCase {
  Odd odd;
  const char* what;
  const char* load_error;
  std::filesystem::file_type kept;  // what the kept name is itself
};

const OddCase kOddCases[] = {
    {Odd::Fifo, "a FIFO", "Not a regular file", std::filesystem::file_type::fifo},
    {Odd::LinkToFifo, "a link to a FIFO", "Not a regular file",
     std::filesystem::file_type::symlink},
    {Odd::LinkToDevice, "a link to /dev/null", "Not a regular file",
     std::filesystem::file_type::symlink},
    {Odd::Socket, "a socket", "Not a regular file", std::filesystem::file_type::socket},
    {Odd::Directory, "a folder", "Is a directory (os error 21)",
     std::filesystem::file_type::directory},
    {Odd::LinkToDirectory, "a link to a folder", "Is a directory (os error 21)",
     std::filesystem::file_type::symlink},
    {Odd::LinkLoop, "links in a loop", "Too many levels of symbolic links (os error 40)",
     std::filesystem::file_type::symlink},
};

// A listening Unix socket bound at a path, closed (the path stays) with the object.
class BoundSocket {
 public:
  explicit BoundSocket(const std::filesystem::path& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(path.native().size(), sizeof addr.sun_path) << path;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  }
  ~BoundSocket() { ::close(fd_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

class OddStateFile : public StorageTest {
 protected:
  // Puts `odd` in place of settings.json, in an otherwise empty data folder; returns the
  // FIFO involved ("" for none).
  std::filesystem::path make(Odd odd) {
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(root_ / "elsewhere");
    std::filesystem::create_directories(dir_);
    const auto doc = dir_ / "settings.json";
    const auto fifo = odd == Odd::Fifo ? doc : root_ / "elsewhere.fifo";
    socket_.reset();
    switch (odd) {
      case Odd::Fifo:
      case Odd::LinkToFifo:
        std::filesystem::remove(fifo);
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        if (odd == Odd::LinkToFifo) std::filesystem::create_symlink(fifo, doc);
        return fifo;
      case Odd::LinkToDevice:
        std::filesystem::create_symlink("/dev/null", doc);
        break;
      case Odd::Socket:
        socket_.emplace(doc);
        break;
      case Odd::Directory:
        std::filesystem::create_directories(doc / "inside");
        break;
      case Odd::LinkToDirectory:
        std::filesystem::create_directories(root_ / "elsewhere");
        std::filesystem::create_symlink(root_ / "elsewhere", doc);
        break;
      case Odd::LinkLoop:
        std::filesystem::create_symlink("loop-b", doc);
        std::filesystem::create_symlink("settings.json", dir_ / "loop-b");
        break;
    }
    return {};
  }

  // Names in the data folder other than the document and the loop's second link.
  std::vector<std::string> others() {
    std::vector<std::string> names;
    for (const auto& name : listing()) {
      if (name != "settings.json" && name != "loop-b") names.push_back(name);
    }
    return names;
  }

  std::optional<BoundSocket> socket_;
};

TEST_F(OddStateFile, LoadAndStatsRefuseItWithoutWaiting) {
  for (const OddCase& c : kOddCases) {
    const auto fifo = make(c.odd);
    write("workspaces.json", std::string(1024, 'w'));
    std::optional<FifoRescue> rescue;
    if (!fifo.empty()) rescue.emplace(fifo);

    // Like a damaged document: the load fails, so the page starts with its defaults.
    EXPECT_EQ(error_of("load_settings"), c.load_error) << c.what;
    const Json stats = call("get_storage_stats");
    EXPECT_EQ(stats["settings_size"], 0.0) << c.what;
    EXPECT_EQ(stats["workspaces_size"], 1.0) << c.what;
    EXPECT_EQ(stats["total_size"], 1.0) << c.what;
    if (rescue) {
      EXPECT_FALSE(rescue->used()) << c.what << ": a call waited on the FIFO";
    }
  }
}

TEST_F(OddStateFile, SaveKeepsItAsideAndWritesTheDocument) {
  const std::regex kept_name(R"(settings\.json\.corrupt-\d{8}T\d{6}Z)");
  for (const OddCase& c : kOddCases) {
    const auto fifo = make(c.odd);
    std::optional<FifoRescue> rescue;
    if (!fifo.empty()) rescue.emplace(fifo);

    // Not once but every time: nothing in the document's place makes saves fail for good.
    for (const char* data : {"{\"fontSize\":14}", "{\"fontSize\":15}"}) {
      EXPECT_EQ(error_of("save_settings", {{"data", data}}), "") << c.what;
      EXPECT_EQ(call("load_settings"), data) << c.what;
    }
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / "settings.json")))
        << c.what;

    // The odd thing itself is kept under a second name, and is still what it was.
    const auto kept = others();
    ASSERT_EQ(kept.size(), 1u) << c.what;
    EXPECT_TRUE(std::regex_match(kept[0], kept_name)) << kept[0];
    EXPECT_EQ(std::filesystem::symlink_status(dir_ / kept[0]).type(), c.kept) << c.what;
    if (c.odd == Odd::Directory) {
      EXPECT_TRUE(std::filesystem::is_directory(dir_ / kept[0] / "inside")) << c.what;
    }
    if (c.odd == Odd::Fifo || c.odd == Odd::LinkToFifo) {
      // Followed, the kept name leads to the FIFO as before.
      EXPECT_EQ(std::filesystem::status(dir_ / kept[0]).type(), std::filesystem::file_type::fifo)
          << c.what;
    }
    if (c.odd == Odd::LinkToDirectory) {
      EXPECT_TRUE(std::filesystem::is_directory(root_ / "elsewhere")) << "the folder stays";
    }
    if (rescue) {
      EXPECT_FALSE(rescue->used()) << c.what << ": the save waited on the FIFO";
    }
  }
}

// Documents past 64 MiB: never read, refused on load and on save, kept aside by the next
// save. (The large files here are sparse: no disk space is used.)
class OversizeDocument : public StorageTest {
 protected:
  static constexpr std::uintmax_t kLimit = std::uintmax_t{64} << 20;

  void make_settings(std::uintmax_t size) {
    write("settings.json", "");
    std::filesystem::resize_file(dir_ / "settings.json", size);
  }
};

TEST_F(OversizeDocument, LoadRefusesItUnread) {
  make_settings(kLimit + 1);
  EXPECT_EQ(error_of("load_settings"), "Document larger than 64 MiB");
  // Stats only measure it.
  EXPECT_EQ(call("get_storage_stats")["settings_size"], 65536.0 + 1.0 / 1024);
  // At the limit it is read (here: zeros, which the page rejects as not JSON).
  make_settings(kLimit);
  EXPECT_EQ(call("load_settings").get_ref<const std::string&>().size(), kLimit);
}

TEST_F(OversizeDocument, ASaveKeepsItAsideWithoutCopyingIt) {
  make_settings(kLimit + 1);
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &before), 0);

  call("save_settings", {{"data", "{}"}});
  EXPECT_EQ(call("load_settings"), "{}");
  std::vector<std::string> kept;
  for (const auto& name : listing()) {
    if (name != "settings.json") kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u);
  // The same file under a second name: no copy was read or written.
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / kept[0]).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(static_cast<std::uintmax_t>(after.st_size), kLimit + 1);

  // Later saves of this process keep nothing more.
  call("save_settings", {{"data", "{\"a\":1}"}});
  EXPECT_EQ(listing().size(), 2u);
}

TEST_F(OversizeDocument, SavingOneIsRefusedAndChangesNothing) {
  write("settings.json", "{\"kept\":true}");
  const std::string too_large(kLimit + 1, ' ');
  EXPECT_EQ(error_of("save_settings", {{"data", too_large}}), "Document larger than 64 MiB");
  EXPECT_EQ(call("load_settings"), "{\"kept\":true}");
  EXPECT_THAT(listing(), ElementsAre("settings.json"));
  // At the limit it is written.
  const std::string at_limit(kLimit, ' ');
  EXPECT_EQ(error_of("save_settings", {{"data", at_limit}}), "");
}

TEST_F(OversizeDocument, KeepingACopyGivesItASecondNameInstead) {
  make_settings(kLimit + 1);
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &before), 0);
  const Json copy = call("keep_storage_copy", {{"storageType", "settings"}});
  ASSERT_TRUE(copy.is_string()) << copy.dump();
  struct stat kept {};
  ASSERT_EQ(::stat(copy.get<std::string>().c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino);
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
