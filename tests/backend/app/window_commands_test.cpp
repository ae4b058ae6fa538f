#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/window_host.h"

namespace kelvra {
namespace {

// A window that records what it was asked to do.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  void set_position(WindowPoint p, PixelUnit unit) override {
    position = p;
    position_unit = unit;
  }
  WindowPoint outer_position() const override { return position; }
  WindowSize inner_size() const override { return size; }
  int scale_factor() const override { return scale; }
  void set_size(WindowSize s, PixelUnit unit) override {
    size = s;
    size_unit = unit;
  }
  void set_size_limits(std::optional<WindowSize> mn, std::optional<WindowSize> mx,
                       PixelUnit unit) override {
    min = mn;
    max = mx;
    limits_unit = unit;
  }
  void set_focusable(bool f) override { focusable = f; }
  void set_all_workspaces(bool a) override { all_workspaces = a; }
  void set_always_on_top(bool t) override { always_on_top = t; }

  std::string label_;
  bool visible = false;
  WindowPoint position{48, 48};
  WindowSize size{192, 208};
  int scale = 1;
  std::optional<WindowSize> min, max;
  PixelUnit position_unit{}, size_unit{}, limits_unit{};
  bool focusable = false, all_workspaces = false, always_on_top = false;
};

struct SentEvent {
  std::string event;
  Json payload;
  std::optional<std::string> target;
};

class FakeHost : public WindowHost {
 public:
  Window* find_window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : &it->second;
  }
  void pick_folder(const std::string& title, FolderChoice done) override {
    chooser_title = title;
    chooser = std::move(done);
  }
  bool notify(const std::string&, const std::string&, const std::string&) override { return true; }
  void emit(const std::string& event, const Json& payload,
            std::optional<std::string> target) override {
    sent.push_back({event, payload, std::move(target)});
  }

  std::map<std::string, FakeWindow> windows;
  std::string chooser_title;
  FolderChoice chooser;
  std::vector<SentEvent> sent;
};

struct Harness {
  AppState state;
  FakeHost host;
  std::vector<Json> answers;

  Json call(const std::string& name, const Json& args = Json::object()) {
    const CommandSpec* spec = find_command(name);
    if (spec == nullptr) throw std::runtime_error("no command " + name);
    CommandContext ctx{state, 1, &host};
    ctx.answer = [this](Json result) { answers.push_back(std::move(result)); };
    return run_command(*spec, ctx, args);
  }
  void add_window(const std::string& label) { host.windows.emplace(label, FakeWindow(label)); }
};

TEST(PetCommands, AnswerWhenThePetWindowExistsAndNameItWhenItDoesNot) {
  for (const char* name : {"pet_is_cursor_inside", "pet_configure_overlay"}) {
    Harness without;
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
  Harness with;
  with.add_window("pet");
  EXPECT_EQ(with.call("pet_is_cursor_inside"), false);
  EXPECT_EQ(with.call("pet_configure_overlay"), nullptr);
}

TEST(PickFolder, AnswersWhenTheChooserClosesNotWhenTheCommandReturns) {
  Harness h;
  h.add_window("main");
  h.call("pick_folder", {{"title", "Select Project Folder"}});
  EXPECT_EQ(h.host.chooser_title, "Select Project Folder");
  EXPECT_TRUE(h.answers.empty());
  ASSERT_TRUE(h.host.chooser);
  h.host.chooser("/home/u/proj");
  ASSERT_EQ(h.answers.size(), 1u);
  EXPECT_EQ(h.answers[0], "/home/u/proj");
}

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
