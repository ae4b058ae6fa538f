/*
 * Keeps in memory what command code does through the Window and WindowHost interfaces. A test puts
 * windows into the host's map, runs the code, then reads the public fields that the setters and
 * emit filled in.
 */
#pragma once
// Windows for command tests: a host whose windows record what they were asked to do, whose
// folder chooser keeps its answer until the test gives one, and which records every event.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/window_host.h"

namespace kelvra::testing {

// A window that records what it was asked to do.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  // The unit is stored beside the point and no conversion takes place: with scale 2, a position
  // set to 10, 20 still reads back as 10, 20 in either unit.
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
  // Both limits are replaced on each call, so nullopt clears an earlier one. They don't clamp
  // size.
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
  // The map's default ordering needs a std::string key, hence the copy. The pointer returned stays
  // valid while other windows are added, until this entry is erased.
  Window* find_window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : &it->second;
  }
  // Returns without calling `done`, so the test decides when the answer comes. A second request
  // replaces the first callback.
  void pick_folder(const std::string& title, FolderChoice done) override {
    chooser_title = title;
    chooser = std::move(done);
  }
  // Reports success without recording anything.
  bool notify(const std::string&, const std::string&, const std::string&,
              const std::vector<NotificationAction>&) override {
    return true;
  }
  void emit(const std::string& event, const Json& payload,
            std::optional<std::string> target) override {
    sent.push_back({event, payload, std::move(target)});
  }

  // FakeWindow has no default constructor, so entries must be emplaced with their label;
  // operator[] would not compile.
  std::map<std::string, FakeWindow> windows;
  std::string chooser_title;
  FolderChoice chooser;
  std::vector<SentEvent> sent;
};

}  // namespace kelvra::testing
