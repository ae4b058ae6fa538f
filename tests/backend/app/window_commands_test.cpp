/*
 * Runs backend commands by name against a fake host held in memory and checks their answers, their
 * effects and their exact error texts. Harness ties the parts together: a test adds windows, sends
 * a command through call, then looks at the fake windows, the events sent or the late answers. A
 * refusal arrives as CommandError, and its text is part of what is tested. Some tests pass a null
 * host instead, the situation on the command line, where no window can be found.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/window_host.h"
#include "support/fake_windows.h"

namespace kelvra {
namespace {

using testing::FakeHost;
using testing::FakeWindow;

// Built fresh for each case, so windows and events from one case can't leak into the next. The
// answer callback keeps a pointer to the harness, which must therefore stay where it is for as
// long as a command may still answer.
struct Harness {
  AppState state;
  FakeHost host;
  std::vector<Json> answers;

  // Returns what the command gives back at once; a result handed to ctx.answer, perhaps after the
  // return, lands in answers instead. An unknown name throws std::runtime_error, which the
  // CommandError handlers in these tests don't catch, so a misspelt command fails the test rather
  // than passing for a refusal.
  Json call(const std::string& name, const Json& args = Json::object()) {
    const CommandSpec* spec = find_command(name);
    if (spec == nullptr) throw std::runtime_error("no command " + name);
    CommandContext ctx{state, 1, &host};
    ctx.answer = [this](Json result) { answers.push_back(std::move(result)); };
    return run_command(*spec, ctx, args);
  }
  // emplace keeps an existing entry, so adding a label twice leaves the first window in place.
  void add_window(const std::string& label) { host.windows.emplace(label, FakeWindow(label)); }
};

TEST(PetCommands, AnswerWhenThePetWindowExistsAndNameItWhenItDoesNot) {
  for (const char* name : {"pet_is_cursor_inside", "pet_configure_overlay"}) {
    Harness without;
    // The host has a window, only not the pet one, so the error must come from looking up that
    // label and not from an empty host.
    without.add_window("main");
    try {
      without.call(name);
      FAIL() << name << " succeeded without a pet window";
    } catch (const CommandError& e) {
      EXPECT_STREQ(e.what(), "pet window not found") << name;
    }
    Harness with;
    with.add_window("pet");
    EXPECT_NO_THROW(with.call(name)) << name;
  }
  // A fresh pet window pins the plain answers: the cursor is not inside it, and configuring the
  // overlay answers JSON null.
  Harness with;
  with.add_window("pet");
  EXPECT_EQ(with.call("pet_is_cursor_inside"), false);
  EXPECT_EQ(with.call("pet_configure_overlay"), nullptr);
}

// Turns a refusal into its text, so a table row can compare it in one line. Success gives "(no
// error)", which matches no expected text and so shows up as a failure. Other exceptions pass
// through.
std::string error_of(Harness& h, const std::string& name, const Json& args) {
  try {
    h.call(name, args);
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(WindowCommands, AddressAWindowByItsLabelAndNameAMissingOne) {
  const char* commands[] = {
      "window_show",       "window_hide",         "window_outer_position",
      "window_inner_size", "window_scale_factor",
  };
  for (const char* name : commands) {
    Harness h;
    h.add_window("main");
    EXPECT_EQ(error_of(h, name, {{"label", "pet"}}), "pet window not found") << name;
    // Labels are matched with their case, and the error repeats the label as it was sent: "Main"
    // is missing even though "main" exists.
    EXPECT_EQ(error_of(h, name, {{"label", "Main"}}), "Main window not found") << name;
  }
  // On the command line there are no windows at all.
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  try {
    run_command(*find_command("window_show"), ctx, {{"label", "pet"}});
    FAIL() << "window_show succeeded without windows";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "pet window not found");
  }
  // Asking whether a window exists is not a failure when there is no host: the answer is false,
  // where window_show above throws.
  EXPECT_EQ(run_command(*find_command("window_exists"), ctx, {{"label", "main"}}), false);
}

TEST(WindowCommands, ActOnTheWindowTheyName) {
  Harness h;
  h.add_window("main");
  h.add_window("pet");
  // Both windows are added before these references are taken, and the commands change the same
  // objects, so each later check sees the current state.
  FakeWindow& pet = h.host.windows.at("pet");
  FakeWindow& main = h.host.windows.at("main");
  EXPECT_EQ(h.call("window_exists", {{"label", "pet"}}), true);
  EXPECT_EQ(h.call("window_exists", {{"label", "settings"}}), false);

  h.call("window_show", {{"label", "pet"}});
  EXPECT_TRUE(pet.visible);
  // The window that was not named is checked too; a command that ignored its label would pass the
  // line above.
  EXPECT_FALSE(main.visible);
  h.call("window_hide", {{"label", "pet"}});
  EXPECT_FALSE(pet.visible);

  // The flag "logical" selects the unit recorded beside the numbers, and a negative x is valid, as
  // for a window partly left of the origin.
  h.call("window_set_position", {{"label", "pet"}, {"x", -20}, {"y", 300}, {"logical", false}});
  EXPECT_EQ(pet.position, (WindowPoint{-20, 300}));
  EXPECT_EQ(pet.position_unit, PixelUnit::Physical);
  h.call("window_set_position", {{"label", "pet"}, {"x", 5}, {"y", 6}, {"logical", true}});
  EXPECT_EQ(pet.position_unit, PixelUnit::Logical);
  EXPECT_EQ(h.call("window_outer_position", {{"label", "pet"}}), (Json{{"x", 5}, {"y", 6}}));

  h.call("window_set_size", {{"label", "pet"}, {"width", 90}, {"height", 98}, {"logical", true}});
  EXPECT_EQ(pet.size, (WindowSize{90, 98}));
  EXPECT_EQ(pet.size_unit, PixelUnit::Logical);
  EXPECT_EQ(h.call("window_inner_size", {{"label", "pet"}}), (Json{{"width", 90}, {"height", 98}}));
  pet.scale = 2;
  EXPECT_EQ(h.call("window_scale_factor", {{"label", "pet"}}), 2);

  // Null and absent both mean "no limit": maxWidth is null and maxHeight is left out, yet this is
  // not refused as half a pair, and max stays empty.
  h.call("window_set_size_limits", {{"label", "pet"},
                                    {"minWidth", 90},
                                    {"minHeight", 98},
                                    {"maxWidth", nullptr},
                                    {"logical", false}});
  EXPECT_EQ(pet.min, (WindowSize{90, 98}));
  EXPECT_EQ(pet.max, std::nullopt);
  EXPECT_EQ(pet.limits_unit, PixelUnit::Physical);

  h.call("window_set_focusable", {{"label", "pet"}, {"focusable", true}});
  h.call("window_set_all_workspaces", {{"label", "pet"}, {"allWorkspaces", true}});
  h.call("window_set_always_on_top", {{"label", "pet"}, {"alwaysOnTop", true}});
  EXPECT_TRUE(pet.focusable && pet.all_workspaces && pet.always_on_top);
  EXPECT_FALSE(main.focusable || main.all_workspaces || main.always_on_top);
}

TEST(WindowCommands, RefuseSizesAWindowCannotHave) {
  // Rows leave out the label, which the loop adds. A side of 0 and a side of 40000 are both
  // refused, half a pair is refused whichever limit it belongs to, and limits meet the same size
  // check as a plain resize.
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"window_set_size",
       {{"width", 0}, {"height", 10}, {"logical", true}},
       "invalid window size 0 x 10"},
      {"window_set_size",
       {{"width", 40000}, {"height", 10}, {"logical", false}},
       "invalid window size 40000 x 10"},
      {"window_set_size_limits",
       {{"minWidth", 10}, {"logical", true}},
       "minWidth and minHeight go together"},
      {"window_set_size_limits",
       {{"maxHeight", 10}, {"logical", true}},
       "maxWidth and maxHeight go together"},
      {"window_set_size_limits",
       {{"maxWidth", 0}, {"maxHeight", 10}, {"logical", true}},
       "invalid window size 0 x 10"},
  };
  for (const auto& c : cases) {
    Harness h;
    h.add_window("pet");
    Json args = c.args;
    args["label"] = "pet";
    EXPECT_EQ(error_of(h, c.name, args), c.error) << c.name << " " << c.args.dump();
    // A refusal must come before any change: the fake window still has its starting size of 192 x
    // 208 and no minimum.
    EXPECT_EQ(h.host.windows.at("pet").size, (WindowSize{192, 208})) << c.name;
    EXPECT_EQ(h.host.windows.at("pet").min, std::nullopt) << c.name;
  }
}

TEST(EmitEvent, SendsAnyPayloadToEveryWindowOrToTheOneNamed) {
  Harness h;
  h.add_window("main");
  h.add_window("pet");
  // A null member and a nested array are included because the payload has to arrive whole,
  // compared below as one JSON value.
  const Json payload = {{"petEnabled", true}, {"lastRunCompletion", nullptr}, {"n", {1, 2}}};
  h.call("emit_event", {{"event", "pet:sync"}, {"payload", payload}, {"target", "pet"}});
  // A null target and a missing one both mean every window, and both are recorded as an empty
  // target. The next call also omits the payload, which is then sent as null.
  h.call("emit_event", {{"event", "pet:sync"}, {"payload", "text"}, {"target", nullptr}});
  h.call("emit_event", {{"event", "tick"}});
  // Stops the test here if the count is wrong, since the lines below index three entries.
  ASSERT_EQ(h.host.sent.size(), 3u);
  EXPECT_EQ(h.host.sent[0].event, "pet:sync");
  EXPECT_EQ(h.host.sent[0].payload, payload);
  EXPECT_EQ(h.host.sent[0].target, "pet");
  EXPECT_EQ(h.host.sent[1].payload, "text");
  EXPECT_EQ(h.host.sent[1].target, std::nullopt);
  EXPECT_EQ(h.host.sent[2].event, "tick");
  EXPECT_EQ(h.host.sent[2].payload, nullptr);
  EXPECT_EQ(h.host.sent[2].target, std::nullopt);
}

TEST(EmitEvent, RefusesATargetWindowThatDoesNotExistAndSendsNothing) {
  Harness h;
  h.add_window("main");
  EXPECT_EQ(error_of(h, "emit_event", {{"event", "pet:sync"}, {"payload", 1}, {"target", "pet"}}),
            "pet window not found");
  // The target is looked up before anything is sent, so "main" doesn't receive the event in its
  // place.
  EXPECT_TRUE(h.host.sent.empty());
}

TEST(AppVersion, IsTheBuildsVersion) {
  Harness h;
  EXPECT_EQ(h.call("app_version"), "1.0.1");
}

TEST(PickFolder, AnswersWhenTheChooserClosesNotWhenTheCommandReturns) {
  Harness h;
  h.add_window("main");
  // The fake host only keeps the title and the callback, so no answer can exist until the test
  // runs that callback itself.
  h.call("pick_folder", {{"title", "Select Project Folder"}});
  EXPECT_EQ(h.host.chooser_title, "Select Project Folder");
  EXPECT_TRUE(h.answers.empty());
  ASSERT_TRUE(h.host.chooser);
  // Plays the part of the user choosing a folder: the path goes through the callback to ctx.answer
  // and ends up in answers.
  h.host.chooser("/home/u/proj");
  ASSERT_EQ(h.answers.size(), 1u);
  EXPECT_EQ(h.answers[0], "/home/u/proj");
}

// With no host there is nothing to show a chooser on. No label is involved, so the error names the
// command instead of a window.
TEST(PickFolder, NeedsTheApplicationWindow) {
  AppState state;
  CommandContext ctx{state, 0, nullptr};
  try {
    run_command(*find_command("pick_folder"), ctx, {{"title", "x"}});
    FAIL() << "pick_folder ran without a window";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "command pick_folder needs the application window");
  }
}

}  // namespace
}  // namespace kelvra
