/*
 * Checks how a window's place and size are kept between runs, in three steps: turning them into
 * JSON and back, deciding whether they still suit the monitors, and storing them in a file. The
 * steps share one rule: whatever can't be used gives an empty optional rather than an error or a
 * half-filled window, and the caller is left with its default.
 */
#include "app/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kelvra {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(WindowState, WrittenStateReadsBackTheSameWindow) {
  // The second window has a negative x, valid for a monitor left of the main one, and is
  // maximized, so sign and flag must both survive.
  for (const SavedWindow& window :
       {SavedWindow{{10, 20}, {1024, 700}, false}, SavedWindow{{-300, 0}, {800, 600}, true}}) {
    EXPECT_EQ(parse_window_state(window_state_json(window)), window);
  }
}

TEST(WindowState, RejectsTextThatIsNotAWholeEntry) {
  // Most rows spoil one thing in an otherwise good entry, so a reader that filled gaps or
  // converted types would be caught. Coordinates must be whole numbers, sizes must be above zero,
  // and 99999999999 doesn't fit in 32 bits.
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "{\"main\": {"},
      {"an array", "[]"},
      {"no main entry", R"({"other":{"x":0,"y":0,"width":800,"height":600,"maximized":false}})"},
      {"missing height", R"({"main":{"x":0,"y":0,"width":800,"maximized":false}})"},
      {"size as text", R"({"main":{"x":0,"y":0,"width":"800","height":600,"maximized":false}})"},
      {"fractional x", R"({"main":{"x":0.5,"y":0,"width":800,"height":600,"maximized":false}})"},
      {"zero width", R"({"main":{"x":0,"y":0,"width":0,"height":600,"maximized":false}})"},
      {"negative height", R"({"main":{"x":0,"y":0,"width":800,"height":-5,"maximized":false}})"},
      {"huge width",
       R"({"main":{"x":0,"y":0,"width":99999999999,"height":600,"maximized":false}})"},
      {"maximized as number", R"({"main":{"x":0,"y":0,"width":800,"height":600,"maximized":1}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_state(c.text), std::nullopt) << c.what;
}

TEST(WindowState, ASavedWindowIsUsedOnlyWhereAMonitorShowsItsTitleBar) {
  const std::vector<ScreenRect> one = {{0, 0, 1920, 1080}};
  // The second monitor starts at x 1920, right where the first ends, so a window at x 2000 lies on
  // it alone.
  const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // What counts is how much of the title bar can be reached. At x -700 a window 800 wide still
  // shows 100 px and is used; at -760 it shows 40 px and is not. A top edge at 1050 leaves 30 px
  // of a 1080 px screen, which is too little, and being maximized doesn't exempt a window.
  const struct {
    const char* what;
    SavedWindow window;
    std::vector<ScreenRect> monitors;
    bool used;
  } cases[] = {
      {"inside the monitor", {{100, 100}, {800, 600}, false}, one, true},
      {"on the second monitor", {{2000, 50}, {800, 600}, false}, two, true},
      {"the second monitor is gone", {{2000, 50}, {800, 600}, false}, one, false},
      {"mostly off the left edge", {{-700, 100}, {800, 600}, false}, one, true},
      {"only 40 px on screen", {{-760, 100}, {800, 600}, false}, one, false},
      {"title bar above the screen", {{100, -30}, {800, 600}, false}, one, false},
      {"title bar below the screen", {{100, 1050}, {800, 600}, false}, one, false},
      {"maximised on a gone monitor", {{1920, 0}, {1280, 1000}, true}, one, false},
      {"no monitors known", {{100, 100}, {800, 600}, false}, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usable_window(c.window, c.monitors).has_value(), c.used) << c.what;
  }
  // Nothing saved stays nothing, so the result of a failed load can be passed straight in.
  EXPECT_EQ(usable_window(std::nullopt, one), std::nullopt);
}

TEST(WindowState, TheStateFileLivesInTheDataFolderBesideTheDocuments) {
  TempDir dir;
  const std::string data = dir / "data";
  EXPECT_EQ(load_window_state(data), std::nullopt) << "first start: nothing saved";
  const SavedWindow window{{40, 60}, {1200, 800}, true};
  save_window_state(data, window);  // creates the folder
  EXPECT_EQ(load_window_state(data), window);
  // Loading back would succeed under any file name; stat pins the name itself.
  struct stat st {};
  EXPECT_EQ(stat((data + "/window-state.json").c_str(), &st), 0);
  // A second save replaces the first state completely.
  save_window_state(data, SavedWindow{{0, 0}, {900, 650}, false});
  EXPECT_EQ(load_window_state(data), (SavedWindow{{0, 0}, {900, 650}, false}));

  write_file(data + "/window-state.json", "{broken");
  EXPECT_EQ(load_window_state(data), std::nullopt) << "a broken file means the default";

  // A file far larger than any saved state is not read (an object of a million keys, or
  // gigabytes, would hold up the start).
  write_file(data + "/window-state.json", window_state_json(window) + std::string(1000, ' '));
  // JSON allows blanks after a value, so the padding changes only the length. With 1000 spaces the
  // state still loads; with 70,000 the same state passes the 65,536 byte limit and is ignored.
  EXPECT_EQ(load_window_state(data), window);
  write_file(data + "/window-state.json", window_state_json(window) + std::string(70'000, ' '));
  EXPECT_EQ(load_window_state(data), std::nullopt) << "past 64 KiB";
}

}  // namespace
}  // namespace kelvra
