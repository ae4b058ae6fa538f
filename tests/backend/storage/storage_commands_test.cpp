/*
 * Drives the storage commands by name and then looks at the disk to see what they did. `write`
 * plants bytes behind the commands' back, `call` and `error_of` run a command and give its result
 * or its error text, and `read` and `listing` inspect the data folder. That split matters because
 * a save treats a document it wrote itself differently from one changed by others. The fixture
 * tests share `root_`, `dir_` and `env_`, which must agree on where the data folder is. The last
 * test needs no fixture: it feeds the folder choice its inputs directly.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "storage/data_dir.h"
#include "storage_test_env.h"

namespace kelvra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each name serves twice: as the end of a command (`load_history`, `save_history`) and as the stem
// of a file (`history.json`). A new document type belongs here so that the loops below cover it.
const char* const kTypes[] = {"workspaces", "terminals", "history", "settings", "activity"};

TEST_F(StorageTest, FreshAccountLoadsEmptyAndFirstSaveCreatesTheDirectory) {
  // The data home itself is missing too: every parent gets created.
  root_ /= "deeper/share";
  // `dir_` is only the test's own idea of the folder, while the commands go by the environment, so
  // both have to move along with `root_`.
  env_.set("XDG_DATA_HOME", root_.string());
  dir_ = root_ / "com.kelvraworkspace.app";

  // A missing document loads as the empty string, not as an error.
  for (const char* type : kTypes) EXPECT_EQ(call(std::string("load_") + type), "") << type;
  // Comparing the dumped text pins the key order and the `0.0` form as well as the values.
  EXPECT_EQ(call("get_storage_stats").dump(),
            R"({"workspaces_size":0.0,"terminals_size":0.0,"history_size":0.0,)"
            R"("settings_size":0.0,"activity_size":0.0,"total_size":0.0})");
  // Checked before the first save: loading and measuring must not create the folder.
  EXPECT_FALSE(std::filesystem::exists(dir_));

  EXPECT_EQ(call("save_settings", {{"data", "{}"}}), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
  EXPECT_EQ(read(dir_ / "settings.json"), "{}");
}

TEST_F(StorageTest, EachDocumentRoundTripsItsOwnFileExactly) {
  // Every document is saved before the first is loaded, so two types sharing one file would show
  // up as the later text overwriting the earlier.
  for (const char* type : kTypes) {
    // Text is stored as given: no newline added, non-ASCII kept, not required to be JSON.
    call(std::string("save_") + type, {{"data", std::string("[\"") + type + " \xC3\xA9\"]"}});
  }
  for (const char* type : kTypes) {
    EXPECT_EQ(call(std::string("load_") + type), std::string("[\"") + type + " \xC3\xA9\"]");
    EXPECT_EQ(read(dir_ / (std::string(type) + ".json")),
              std::string("[\"") + type + " \xC3\xA9\"]");
  }
}

TEST_F(StorageTest, SavingTheEmptyStringWritesAnEmptyFile) {
  call("save_history", {{"data", "[1]"}});
  call("save_history", {{"data", ""}});
  // Loading gives "" for a missing file too, so only a look at the disk tells an empty document
  // from a deleted one.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "history.json"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "history.json"), 0u);
  EXPECT_EQ(call("load_history"), "");
}

TEST_F(StorageTest, StatsAreKilobytesInFixedKeyOrder) {
  // 1536 / 1024 = 1.5 and 512 / 1024 = 0.5, adding up to 2.0. These fractions are exact in binary,
  // which is why plain equality works on them.
  write("history.json", std::string(1536, 'x'));
  write("activity.json", std::string(512, 'y'));
  std::filesystem::create_directories(dir_ / "settings.json");  // not a file: counts 0
  const Json stats = call("get_storage_stats");
  std::vector<std::string> keys;
  for (const auto& [k, v] : stats.items()) keys.push_back(k);
  EXPECT_THAT(keys, ElementsAre("workspaces_size", "terminals_size", "history_size",
                                "settings_size", "activity_size", "total_size"));
  EXPECT_EQ(stats["history_size"], 1.5);
  EXPECT_EQ(stats["activity_size"], 0.5);
  EXPECT_EQ(stats["settings_size"], 0.0);
  EXPECT_EQ(stats["total_size"], 2.0);
}

TEST_F(StorageTest, ClearRejectsAnyNameButTheExactOnes) {
  write("settings.json", "{}");
  // Near misses in case, extension and spacing: the name is neither trimmed nor folded, and the
  // error repeats it exactly as given.
  for (const char* bad : {"Settings", "ALL", "", "settings.json", " settings"}) {
    EXPECT_EQ(error_of("clear_storage", {{"storageType", bad}}),
              std::string("Unknown storage type: ") + bad);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "settings.json"));
}

TEST_F(StorageTest, ClearDeletesOnlyWhatItNamesAndKeepsTheDirectory) {
  write("activity.json", "[]");
  // Only one of the five documents exists here, so clearing everything must also pass over the
  // missing ones.
  EXPECT_EQ(call("clear_storage", {{"storageType", "all"}}), nullptr);
  EXPECT_THAT(listing(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_directory(dir_));

  for (const char* type : kTypes) write(std::string(type) + ".json", "{}");
  call("clear_storage", {{"storageType", "history"}});
  EXPECT_THAT(listing(),
              ElementsAre("activity.json", "settings.json", "terminals.json", "workspaces.json"));
  // Clearing again is not an error.
  EXPECT_EQ(call("clear_storage", {{"storageType", "history"}}), nullptr);
}

TEST_F(StorageTest, ClearAllStopsAtTheFirstFailure) {
  write("workspaces.json", "{}");
  write("settings.json", "{}");
  // The folder is empty on purpose: a delete that also takes empty folders, as
  // `std::filesystem::remove` does, would succeed here and no failure would stop the run.
  // Workspaces are cleared before history and settings after it, and what was already deleted is
  // not brought back.
  std::filesystem::create_directories(dir_ / "history.json");
  EXPECT_EQ(error_of("clear_storage", {{"storageType", "all"}}), "Is a directory (os error 21)");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "workspaces.json"));  // before the failure
  EXPECT_TRUE(std::filesystem::exists(dir_ / "settings.json"));     // after it: untouched
}

TEST_F(StorageTest, LoadFailsWithTheErrorText) {
  // 0xC3 opens a two-byte sequence, but a plain quote follows it instead of a continuation byte.
  write("history.json", "[\"caf\xC3\"]");  // truncated UTF-8 sequence
  EXPECT_EQ(error_of("load_history"), "stream did not contain valid UTF-8");
  std::filesystem::create_directories(dir_ / "terminals.json");
  EXPECT_EQ(error_of("load_terminals"), "Is a directory (os error 21)");
}

TEST_F(StorageTest, SaveLeavesNoTemporaryFilesAndKeepsModeAndLinks) {
  for (int i = 0; i < 5; ++i) call("save_terminals", {{"data", "[" + std::to_string(i) + "]"}});
  EXPECT_THAT(listing(), ElementsAre("terminals.json"));
  EXPECT_EQ(call("load_terminals"), "[4]");

  // A document the user made private stays private after it is replaced.
  chmod((dir_ / "terminals.json").c_str(), 0600);
  call("save_terminals", {{"data", "[5]"}});
  struct stat st {};
  // The save puts a new file in place of the old one, so the mode survives only if it is carried
  // over to the new file.
  ASSERT_EQ(stat((dir_ / "terminals.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A document that is a link to a file elsewhere: the target is replaced, the link stays.
  const auto elsewhere = root_ / "elsewhere";
  // Outside `dir_`, so that the target's folder can be checked for leftovers on its own.
  std::filesystem::create_directories(elsewhere);
  std::ofstream(elsewhere / "settings.json") << "{\"old\":1}";
  std::filesystem::create_symlink(elsewhere / "settings.json", dir_ / "settings.json");
  // Renaming a new file onto the document's own path would replace the link itself, so the save
  // has to work on the file the link leads to.
  call("save_settings", {{"data", "{\"new\":2}"}});
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "settings.json"));
  EXPECT_EQ(read(elsewhere / "settings.json"), "{\"new\":2}");
  // Just the target remains: no temporary file was left beside it either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
}

TEST_F(StorageTest, SaveReplacesTheDocumentInsteadOfRewritingItInPlace) {
  // A second name for the old file (a hard link) shows whether the save wrote into that
  // file (truncating it first: a crash there leaves a cut document) or wrote a new file
  // and renamed it over the document.
  for (const char* type : kTypes) {
    const std::string file = std::string(type) + ".json";
    call(std::string("save_") + type, {{"data", "[\"old text\"]"}});
    // Kept in `root_` rather than `dir_`, so the final count of the data folder sees only what the
    // saves put there.
    const auto held = root_ / (std::string(type) + ".held");
    std::filesystem::create_hard_link(dir_ / file, held);

    call(std::string("save_") + type, {{"data", "[\"new\"]"}});
    EXPECT_EQ(read(held), "[\"old text\"]") << type;
    EXPECT_EQ(read(dir_ / file), "[\"new\"]") << type;
    // `equivalent` compares the identity of the files, not their contents: the document must now
    // be a different file from the held one.
    EXPECT_FALSE(std::filesystem::equivalent(held, dir_ / file)) << type;
  }
  // One file per type: replacing intact text leaves neither temporary files nor kept copies.
  EXPECT_EQ(listing().size(), std::size(kTypes));
}

// `on_disk` is what the save finds in the document's place; `kept` tells whether it must survive
// under a second name.
struct KeepCase {
  const char* on_disk;
  bool kept;
};

TEST_F(StorageTest, SaveKeepsADamagedDocumentBesideIt) {
  // The yardstick is what the page's JSON parser accepts, not a stricter one. A lone surrogate
  // escape and 1e400, which overflows a double, are both fine there, so that document is replaced
  // without a copy.
  const KeepCase cases[] = {
      {"{\"workspaces\":[{\"id\":\"a\"", true},  // truncated
      {"{bad json}", true},
      {"[1,2,]", true},
      {"\xEF\xBB\xBF{}", true},       // a byte-order mark is not accepted by the page
      {"{\"a\":\"caf\xC3\"}", true},  // not UTF-8
      {"{\"workspaces\":[]}", false},
      {" [\"\\ud800\", 1e400] \n", false},  // valid for the page's parser
      {"", false},                          // empty: nothing to keep
  };
  const std::regex kept_name(R"(workspaces\.json\.corrupt-\d{8}T\d{6}Z)");
  for (const KeepCase& c : cases) {
    // Starts each case in an empty folder, so that a copy kept for an earlier case is not counted
    // again.
    std::filesystem::remove_all(dir_);
    write("workspaces.json", c.on_disk);
    call("save_workspaces", {{"data", "{\"workspaces\":[1]}"}});
    EXPECT_EQ(read(dir_ / "workspaces.json"), "{\"workspaces\":[1]}");
    std::vector<std::string> others;
    for (const auto& name : listing()) {
      if (name != "workspaces.json") others.push_back(name);
    }
    if (!c.kept) {
      EXPECT_THAT(others, IsEmpty()) << c.on_disk;
      continue;
    }
    // Must stop the test on failure, since `others[0]` is used right after.
    ASSERT_EQ(others.size(), 1u) << c.on_disk;
    EXPECT_TRUE(std::regex_match(others[0], kept_name)) << others[0];
    EXPECT_EQ(read(dir_ / others[0]), c.on_disk);
  }
}

// The time in a kept name goes down to seconds only, and these three saves can easily fall within
// one second. A name already taken must therefore not be reused, or a later copy would overwrite
// an earlier one and its body would be missing from the set.
TEST_F(StorageTest, RepeatedDamageGetsDistinctCopies) {
  for (int i = 0; i < 3; ++i) {
    write("settings.json", "{damaged " + std::to_string(i));
    call("save_settings", {{"data", "{}"}});
  }
  std::set<std::string> bodies;
  for (const auto& name : listing()) {
    if (name != "settings.json") bodies.insert(read(dir_ / name));
  }
  EXPECT_THAT(bodies, ElementsAre("{damaged 0", "{damaged 1", "{damaged 2"));
}

TEST_F(StorageTest, OwnLastWriteIsTrustedButAnOutsideChangeIsChecked) {
  // What this process wrote itself is not kept as damaged, even if it is not JSON.
  call("save_history", {{"data", "not json"}});
  // This save finds "not json" in place, recognises it as its own last write and keeps no copy.
  call("save_history", {{"data", "[]"}});
  EXPECT_THAT(listing(), ElementsAre("history.json"));

  call("save_history", {{"data", "not json"}});
  // Another program rewrites the file in place. (A rewrite to exactly the same size within
  // the same file-system clock tick would go unnoticed; the length differs here.)
  write("history.json", "NOT JSON AT ALL");
  call("save_history", {{"data", "[]"}});
  // The document and one copy of the outside text, 15 bytes long where this process had written 8.
  EXPECT_EQ(listing().size(), 2u);
}

TEST_F(StorageTest, KeepStorageCopyCopiesTheNamedDocument) {
  // With no document there is nothing to copy: the result is null, not an error.
  EXPECT_EQ(call("keep_storage_copy", {{"storageType", "settings"}}), nullptr);
  // "all" is a valid name for `clear_storage` but not here, where one document has to be meant.
  EXPECT_EQ(error_of("keep_storage_copy", {{"storageType", "all"}}), "Unknown storage type: all");

  write("settings.json", "{\"fontSize\":900}");
  const Json first = call("keep_storage_copy", {{"storageType", "settings"}});
  const Json second = call("keep_storage_copy", {{"storageType", "settings"}});
  ASSERT_TRUE(first.is_string());
  // The same rejected text (a document rejected at every start) is kept only once.
  EXPECT_EQ(first, second);
  const std::filesystem::path copy = first.get<std::string>();
  EXPECT_EQ(copy.parent_path(), dir_);
  EXPECT_TRUE(std::regex_match(copy.filename().string(),
                               std::regex(R"(settings\.json\.corrupt-\d{8}T\d{6}Z)")));
  EXPECT_EQ(read(copy), "{\"fontSize\":900}");
  EXPECT_EQ(read(dir_ / "settings.json"), "{\"fontSize\":900}");
  // Same length as the text before, so size alone cannot show that this one needs a copy of its
  // own.
  write("settings.json", "{\"fontSize\":901}");
  const Json third = call("keep_storage_copy", {{"storageType", "settings"}});
  ASSERT_TRUE(third.is_string());
  EXPECT_NE(third, first);
  EXPECT_EQ(read(third.get<std::string>()), "{\"fontSize\":901}");

  // The next save replaces the document; the copies survive it.
  call("save_settings", {{"data", "{}"}});
  EXPECT_EQ(read(copy), "{\"fontSize\":900}");
}

TEST_F(StorageTest, RelativeDataHomeFallsBackToHome) {
  env_.set("XDG_DATA_HOME", "relative/share");
  // Points the fallback into the test's own folder, so the save below stays out of the real home.
  env_.set("HOME", root_.string());
  const auto expected = root_ / ".local/share/com.kelvraworkspace.app";
  // The folder reported to the page and the one the save writes to must be the same.
  EXPECT_EQ(call("get_platform_info")["appDataDir"], expected.string());
  call("save_activity", {{"data", "[]"}});
  EXPECT_EQ(read(expected / "activity.json"), "[]");
}

// Inputs and expected result of one choice. A null pointer stands for an unset variable or a
// missing account entry, and an empty `dir` means that no folder can be chosen.
struct DirCase {
  const char* xdg;
  const char* home;
  const char* passwd_home;
  std::optional<std::string> dir;
};

TEST(AppDataDir, ChoosesDataHomeThenHomeThenAccount) {
  const DirCase cases[] = {
      {"/x/data", "/home/u", "/pw", "/x/data/com.kelvraworkspace.app"},
      {"x/data", "/home/u", "/pw", "/home/u/.local/share/com.kelvraworkspace.app"},
      {"", "/home/u", "/pw", "/home/u/.local/share/com.kelvraworkspace.app"},
      {nullptr, "/home/u", "/pw", "/home/u/.local/share/com.kelvraworkspace.app"},
      {nullptr, "", "/pw", "/pw/.local/share/com.kelvraworkspace.app"},
      {nullptr, nullptr, "/pw", "/pw/.local/share/com.kelvraworkspace.app"},
      {nullptr, nullptr, nullptr, std::nullopt},
      {"relative", nullptr, "", std::nullopt},
  };
  // An empty or relative data home counts as unset, and so does an empty home. For "x/data" with
  // home "/home/u" the result is built from the home, and the account's "/pw" is reached only when
  // home is empty or null as well.
  for (const DirCase& c : cases) {
    const auto dir = app_data_dir_from(c.xdg, c.home, c.passwd_home);
    EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.dir)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace kelvra::testing
