/*
 * Pins the table of windows the application knows and the pixel arithmetic used to size and place
 * them. The table part checks the entries, the lookup by label and the error text for a label that
 * isn't found. The geometry part checks how a size and its limits become the hints for a window,
 * and how pixels are converted by a whole-number scale. Changing a window's entry in the table
 * means changing its expectations here as well.
 */
#include "app/window_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/window_geometry.h"

namespace kelvra {
namespace {

TEST(WindowTable, TheMainWindowComesFirstAndLoadsTheMainPage) {
  // Must be fatal: front() on an empty table is undefined behaviour.
  ASSERT_FALSE(window_table().empty());
  const WindowSpec& main = window_table().front();
  EXPECT_EQ(main.label, kMainWindow);
  EXPECT_EQ(main.route, "/");
  EXPECT_EQ(main.title, "Kelvra Workspace");
  EXPECT_EQ(main.size, (WindowSize{800, 600}));
  EXPECT_TRUE(main.resizable && main.decorated && main.focusable && main.taskbar && main.visible);
  EXPECT_FALSE(main.transparent || main.always_on_top || main.all_workspaces);
  EXPECT_FALSE(main.position.has_value());
  EXPECT_FALSE(main.load_after_main);
}

TEST(WindowTable, ThePetWindowIsAHiddenFixedSizeTransparentOverlay) {
  const WindowSpec* pet = find_window_spec("pet");
  // Fatal as well, because the pointer is dereferenced from the next line on.
  ASSERT_NE(pet, nullptr);
  EXPECT_EQ(pet->route, "/pet");
  EXPECT_EQ(pet->title, "");
  EXPECT_EQ(pet->size, (WindowSize{192, 208}));
  ASSERT_TRUE(pet->position.has_value());
  EXPECT_EQ(*pet->position, (WindowPoint{48, 48}));
  EXPECT_FALSE(pet->resizable);
  EXPECT_FALSE(pet->visible);
  EXPECT_TRUE(pet->transparent);
  EXPECT_FALSE(pet->decorated);
  EXPECT_TRUE(pet->always_on_top);
  EXPECT_FALSE(pet->focusable);
  EXPECT_TRUE(pet->all_workspaces);
  EXPECT_FALSE(pet->taskbar);
  EXPECT_TRUE(pet->load_after_main);
}

TEST(WindowTable, EveryLabelAndRouteNamesOneWindow) {
  std::set<std::string_view> labels, routes;
  for (const auto& spec : window_table()) {
    EXPECT_FALSE(spec.label.empty());
    // insert reports false in second when the value is already in the set, so the repeated label
    // or route is named in the failure.
    EXPECT_TRUE(labels.insert(spec.label).second) << "duplicate label " << spec.label;
    EXPECT_TRUE(routes.insert(spec.route).second) << "duplicate route " << spec.route;
  }
}

TEST(WindowTable, LooksWindowsUpByTheirExactLabel) {
  // "Pet" and "pet " must both miss: the lookup neither folds case nor trims blanks, and an empty
  // label finds nothing.
  struct Case {
    const char* label;
    const char* route;  // null: no such window
  } cases[] = {
      {"main", "/"},     {"pet", "/pet"}, {"Pet", nullptr},
      {"pet ", nullptr}, {"", nullptr},   {"settings", nullptr},
  };
  for (const auto& c : cases) {
    const WindowSpec* spec = find_window_spec(c.label);
    if (c.route == nullptr) {
      EXPECT_EQ(spec, nullptr) << c.label;
    } else {
      ASSERT_NE(spec, nullptr) << c.label;
      EXPECT_EQ(spec->label, c.label);
      EXPECT_EQ(spec->route, c.route);
    }
  }
}

// In the long case the quoted part is 80 characters: "a", the six of the escaped NUL and "b" make
// 8, then 72 of the million "c" follow, and an ellipsis marks the cut. The std::string is built
// with an explicit length because a plain literal would end at the NUL.
TEST(WindowTable, AMissingWindowIsNamedInTheError) {
  EXPECT_EQ(window_not_found("pet"), "pet window not found");
  EXPECT_EQ(window_not_found("main"), "main window not found");
  // A label the page sent is quoted by its start only, a NUL in it shown, not cutting.
  EXPECT_EQ(window_not_found(std::string("a\0b", 3) + std::string(1'000'000, 'c')),
            "a\\u0000b" + std::string(72, 'c') + "\xE2\x80\xA6 window not found");
}

TEST(WindowGeometry, SizeHintsHoldAFixedWindowAtExactlyItsSize) {
  using L = SizeLimits;
  // Expected hints are listed as minimum, maximum, size. The size is first brought within the
  // limits, each side on its own: 100 x 600 with a minimum of 300 x 200 becomes 300 x 600. A fixed
  // window then gets that size as both minimum and maximum, while a resizable one keeps the limits
  // it was given. When they contradict each other, the minimum decides: 100 with minimum 300 and
  // maximum 200 gives 300.
  struct Case {
    const char* name;
    bool resizable;
    WindowSize size;
    SizeLimits limits;
    SizeHints expected;
  } cases[] = {
      {"fixed, no limits",
       false,
       {192, 208},
       L{},
       {WindowSize{192, 208}, WindowSize{192, 208}, {192, 208}}},
      {"fixed, limits equal to a new size",
       false,
       {192, 208},
       L{WindowSize{90, 98}, WindowSize{90, 98}},
       {WindowSize{90, 98}, WindowSize{90, 98}, {90, 98}}},
      {"fixed, size inside loose limits",
       false,
       {150, 160},
       L{WindowSize{50, 50}, WindowSize{500, 500}},
       {WindowSize{150, 160}, WindowSize{150, 160}, {150, 160}}},
      {"resizable, no limits", true, {800, 600}, L{}, {std::nullopt, std::nullopt, {800, 600}}},
      {"resizable, size above the maximum",
       true,
       {800, 600},
       L{std::nullopt, WindowSize{640, 480}},
       {std::nullopt, WindowSize{640, 480}, {640, 480}}},
      {"resizable, size below the minimum",
       true,
       {100, 600},
       L{WindowSize{300, 200}, std::nullopt},
       {WindowSize{300, 200}, std::nullopt, {300, 600}}},
      {"minimum above maximum: the minimum wins",
       false,
       {100, 100},
       L{WindowSize{300, 300}, WindowSize{200, 200}},
       {WindowSize{300, 300}, WindowSize{300, 300}, {300, 300}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(size_hints(c.resizable, c.size, c.limits), c.expected) << c.name;
  }
}

TEST(WindowGeometry, ConvertsBetweenPhysicalAndLogicalPixels) {
  // Division rounds to the nearest whole pixel: 385 at scale 2 is 192.5 and gives 193, while 100
  // at scale 3 is 33.3 and gives 33. A scale of 0 leaves the value as it is, so 50 stays 50
  // instead of dividing by zero.
  struct Case {
    int physical;
    int scale;
    int logical;
  } cases[] = {
      {192, 1, 192}, {384, 2, 192}, {385, 2, 193}, {383, 2, 192}, {-96, 2, -48},
      {0, 3, 0},     {100, 3, 33},  {101, 3, 34},  {50, 0, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_logical(c.physical, c.scale), c.logical) << c.physical << " at " << c.scale;
  }
  // Going to physical pixels is a plain multiplication and loses nothing, for negative positions
  // too. The way back rounds, so an odd value doesn't survive a round trip: 97 at scale 2 becomes
  // 49, which would return as 98.
  EXPECT_EQ(to_physical(WindowSize{96, 104}, 2), (WindowSize{192, 208}));
  EXPECT_EQ(to_physical(WindowPoint{-10, 24}, 2), (WindowPoint{-20, 48}));
  EXPECT_EQ(to_logical(WindowPoint{97, 49}, 2), (WindowPoint{49, 25}));
}

}  // namespace
}  // namespace kelvra
