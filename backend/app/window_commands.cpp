/*
 * Builds the command rows through which a page or the command line acts on windows. A row names
 * the command, the thread it runs on and its result type, and binds JSON keys to the fields of an
 * argument struct; its lambda receives the filled struct, looks the window up by label in the
 * context's window host and calls it. A missing window or a bad size leaves as a CommandError
 * before any window is changed. Nothing is stored here between calls: the state lives in the host
 * and its windows.
 */
#include "app/window_commands.h"

#include <string>

#include "app/window_host.h"

namespace kelvra {
namespace {

struct LabelArgs {
  std::string label;
};

// The coordinates are signed, unlike the sizes below, because a window may start left of or above
// the screen's origin: an x of -20 is valid.
struct PositionArgs {
  std::string label;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool logical = false;
};

// The zero defaults do not form a usable size, since size_of refuses a side below 1.
struct SizeArgs {
  std::string label;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool logical = false;
};

// A bound's width and height are given together or both null (unbounded).
struct SizeLimitArgs {
  std::string label;
  // No value means no bound, which is kept apart from 0: size_of turns two nulls into "unbounded"
  // but throws on a zero.
  std::optional<std::uint32_t> min_width;
  std::optional<std::uint32_t> min_height;
  std::optional<std::uint32_t> max_width;
  std::optional<std::uint32_t> max_height;
  bool logical = false;
};

// One struct serves all three yes/no rows, because flag_command binds `on` to the key the row
// picks, such as "alwaysOnTop".
struct FlagArgs {
  std::string label;
  bool on = false;
};

// Sends `event` with `payload` (any JSON) to the page of every window, or only to the
// window labelled `target`.
struct EmitArgs {
  std::string event;
  Json payload;
  std::optional<std::string> target;
};

// A null host and an unknown label end in the same error, so callers can use the result without a
// null check. The host owns the window; the commands use the reference within one call and do not
// keep it.
Window& window_named(const CommandContext& ctx, const std::string& label) {
  Window* window = ctx.windows != nullptr ? ctx.windows->find_window(label) : nullptr;
  if (window == nullptr) throw CommandError(window_not_found(label));
  return *window;
}

PixelUnit unit_of(bool logical) {
  return logical ? PixelUnit::Logical : PixelUnit::Physical;
}

// X11 coordinates are 16-bit: a side of 1 to 32767 pixels.
constexpr std::uint32_t kMaxSide = 32767;

// Two nulls give no size, and one null throws with the caller's own key names: a minWidth of 800
// without a minHeight reports "minWidth and minHeight go together".
std::optional<WindowSize> size_of(std::optional<std::uint32_t> width,
                                  std::optional<std::uint32_t> height, const char* width_key,
                                  const char* height_key) {
  if (!width && !height) return std::nullopt;
  if (!width || !height) {
    throw CommandError(std::string(width_key) + " and " + height_key + " go together");
  }
  // Checked while the values are still unsigned, so the casts to int below cannot change them: 1
  // and 32767 pass, 0 and 32768 throw.
  if (*width < 1 || *height < 1 || *width > kMaxSide || *height > kMaxSide) {
    throw CommandError("invalid window size " + std::to_string(*width) + " x " +
                       std::to_string(*height));
  }
  return WindowSize{static_cast<int>(*width), static_cast<int>(*height)};
}

// A row that sets one yes/no property of a window; the argument's key is `key`.
template <typename F>
CommandSpec flag_command(const char* name, const char* key, F apply) {
  // `apply` is captured by value because the command runs after flag_command has returned, when a
  // reference to the parameter would dangle.
  return command<FlagArgs>({name, CommandThread::UI, "null"},
                           {{"label", &FlagArgs::label}, {key, &FlagArgs::on}},
                           [apply](const CommandContext& ctx, const FlagArgs& a) {
                             apply(window_named(ctx, a.label), a.on);
                           });
}

// The rows run on the UI thread because the host and its windows throw std::logic_error elsewhere.
// Even emit_event needs it: emit may be called from any thread, but the find_window before it may
// not.
constexpr auto UI = CommandThread::UI;

}  // namespace

// The first list holds the commands, the second the object types they name as results. A change to
// the JSON a lambda builds, such as {x, y}, has to be repeated in the matching type entry. Lambdas
// of rows declared "null" return nothing.
CommandGroup window_commands() {
  return {
      {
          command({"app_version", UI, "string"}, [] { return std::string(KELVRA_VERSION); }),
          command<LabelArgs>({"window_exists", UI, "boolean"}, {{"label", &LabelArgs::label}},
                             [](const CommandContext& ctx, const LabelArgs& a) {
                               // Does not go through window_named, because here a missing window
                               // is the answer false and not an error.
                               return ctx.windows != nullptr &&
                                      ctx.windows->find_window(a.label) != nullptr;
                             }),
          command<LabelArgs>({"window_show", UI, "null"}, {{"label", &LabelArgs::label}},
                             [](const CommandContext& ctx, const LabelArgs& a) {
                               window_named(ctx, a.label).show();
                             }),
          command<LabelArgs>({"window_hide", UI, "null"}, {{"label", &LabelArgs::label}},
                             [](const CommandContext& ctx, const LabelArgs& a) {
                               window_named(ctx, a.label).hide();
                             }),
          // Moves the window's top-left corner.
          command<PositionArgs>(
              {"window_set_position", UI, "null"},
              {{"label", &PositionArgs::label},
               {"x", &PositionArgs::x},
               {"y", &PositionArgs::y},
               {"logical", &PositionArgs::logical}},
              [](const CommandContext& ctx, const PositionArgs& a) {
                // The numbers go on with their unit and are not converted here, since the scale
                // factor belongs to the window.
                window_named(ctx, a.label).set_position({a.x, a.y}, unit_of(a.logical));
              }),
          // The window frame's top-left corner.
          command<LabelArgs>({"window_outer_position", UI, "WindowPosition"},
                             {{"label", &LabelArgs::label}},
                             [](const CommandContext& ctx, const LabelArgs& a) {
                               // Read once, so that x and y come from the same position.
                               const WindowPoint p = window_named(ctx, a.label).outer_position();
                               return Json{{"x", p.x}, {"y", p.y}};
                             }),
          // The size of the page area.
          command<LabelArgs>({"window_inner_size", UI, "WindowSize"},
                             {{"label", &LabelArgs::label}},
                             [](const CommandContext& ctx, const LabelArgs& a) {
                               const WindowSize s = window_named(ctx, a.label).inner_size();
                               return Json{{"width", s.width}, {"height", s.height}};
                             }),
          // Physical pixels per logical pixel.
          command<LabelArgs>({"window_scale_factor", UI, "number"}, {{"label", &LabelArgs::label}},
                             [](const CommandContext& ctx, const LabelArgs& a) {
                               return window_named(ctx, a.label).scale_factor();
                             }),
          command<SizeArgs>({"window_set_size", UI, "null"},
                            {{"label", &SizeArgs::label},
                             {"width", &SizeArgs::width},
                             {"height", &SizeArgs::height},
                             {"logical", &SizeArgs::logical}},
                            [](const CommandContext& ctx, const SizeArgs& a) {
                              Window& window = window_named(ctx, a.label);
                              // The dereference always finds a value: both sides are plain numbers
                              // here, so size_of either returns a size or throws.
                              window.set_size(*size_of(a.width, a.height, "width", "height"),
                                              unit_of(a.logical));
                            }),
          command<SizeLimitArgs>({"window_set_size_limits", UI, "null"},
                                 {{"label", &SizeLimitArgs::label},
                                  {"minWidth", &SizeLimitArgs::min_width},
                                  {"minHeight", &SizeLimitArgs::min_height},
                                  {"maxWidth", &SizeLimitArgs::max_width},
                                  {"maxHeight", &SizeLimitArgs::max_height},
                                  {"logical", &SizeLimitArgs::logical}},
                                 [](const CommandContext& ctx, const SizeLimitArgs& a) {
                                   Window& window = window_named(ctx, a.label);
                                   // Both bounds are checked while the arguments are evaluated, so
                                   // a bad maximum throws before the minimum is applied. Four
                                   // nulls lift both bounds.
                                   window.set_size_limits(
                                       size_of(a.min_width, a.min_height, "minWidth", "minHeight"),
                                       size_of(a.max_width, a.max_height, "maxWidth", "maxHeight"),
                                       unit_of(a.logical));
                                 }),
          flag_command("window_set_focusable", "focusable",
                       [](Window& w, bool on) { w.set_focusable(on); }),
          flag_command("window_set_all_workspaces", "allWorkspaces",
                       [](Window& w, bool on) { w.set_all_workspaces(on); }),
          flag_command("window_set_always_on_top", "alwaysOnTop",
                       [](Window& w, bool on) { w.set_always_on_top(on); }),
          // A missing target window is an error.
          command<EmitArgs>({"emit_event", UI, "null"},
                            {{"event", &EmitArgs::event},
                             {"payload", &EmitArgs::payload},
                             {"target", &EmitArgs::target}},
                            [](const CommandContext& ctx, const EmitArgs& a) {
                              // The host's emit silently does nothing for an unknown label, so
                              // this check is what makes it an error. Without a host, any named
                              // target counts as missing.
                              if (a.target && (ctx.windows == nullptr ||
                                               ctx.windows->find_window(*a.target) == nullptr)) {
                                throw CommandError(window_not_found(*a.target));
                              }
                              // Without windows and without a target there is no page to reach,
                              // and the command succeeds having sent nothing.
                              if (ctx.windows != nullptr)
                                ctx.windows->emit(a.event, a.payload, a.target);
                            }),
      },
      {
          {"WindowPosition", {{"x", "number"}, {"y", "number"}}},
          {"WindowSize", {{"width", "number"}, {"height", "number"}}},
      },
  };
}

}  // namespace kelvra
