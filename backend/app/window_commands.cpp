#include "app/window_commands.h"

#include <string>

#include "app/window_host.h"

namespace kelvra {
namespace {

Window& window_arg(const CommandContext& ctx, const Args& args) {
  const std::string label = args.str("label");
  Window* window = ctx.windows != nullptr ? ctx.windows->find_window(label) : nullptr;
  if (window == nullptr) throw CommandError(window_not_found(label));
  return *window;
}

PixelUnit unit_arg(const Args& args) {
  return args.boolean("logical") ? PixelUnit::Logical : PixelUnit::Physical;
}

// X11 coordinates are 16-bit: a side of 1 to 32767 pixels.
constexpr std::uint32_t kMaxSide = 32767;

std::optional<WindowSize> size_arg(const Args& args, const char* width_key,
                                   const char* height_key) {
  const auto width = args.opt_u32(width_key);
  const auto height = args.opt_u32(height_key);
  if (!width && !height) return std::nullopt;
  if (!width || !height) {
    throw CommandError(std::string(width_key) + " and " + height_key + " go together");
  }
  if (*width < 1 || *height < 1 || *width > kMaxSide || *height > kMaxSide) {
    throw CommandError("invalid window size " + std::to_string(*width) + " x " +
                       std::to_string(*height));
  }
  return WindowSize{static_cast<int>(*width), static_cast<int>(*height)};
}

}  // namespace

Json cmd_app_version(const CommandContext&, const Args&) {
  return KELVRA_VERSION;
}

Json cmd_window_exists(const CommandContext& ctx, const Args& args) {
  return ctx.windows != nullptr && ctx.windows->find_window(args.str("label")) != nullptr;
}

Json cmd_window_show(const CommandContext& ctx, const Args& args) {
  window_arg(ctx, args).show();
  return nullptr;
}

Json cmd_window_hide(const CommandContext& ctx, const Args& args) {
  window_arg(ctx, args).hide();
  return nullptr;
}

Json cmd_window_set_position(const CommandContext& ctx, const Args& args) {
  window_arg(ctx, args).set_position({args.i32("x"), args.i32("y")}, unit_arg(args));
  return nullptr;
}

Json cmd_window_outer_position(const CommandContext& ctx, const Args& args) {
  const WindowPoint p = window_arg(ctx, args).outer_position();
  return {{"x", p.x}, {"y", p.y}};
}

Json cmd_window_inner_size(const CommandContext& ctx, const Args& args) {
  const WindowSize s = window_arg(ctx, args).inner_size();
  return {{"width", s.width}, {"height", s.height}};
}

Json cmd_window_scale_factor(const CommandContext& ctx, const Args& args) {
  return window_arg(ctx, args).scale_factor();
}

Json cmd_window_set_size(const CommandContext& ctx, const Args& args) {
  Window& window = window_arg(ctx, args);
  window.set_size(*size_arg(args, "width", "height"), unit_arg(args));
  return nullptr;
}

Json cmd_window_set_size_limits(const CommandContext& ctx, const Args& args) {
  Window& window = window_arg(ctx, args);
  window.set_size_limits(size_arg(args, "minWidth", "minHeight"),
                         size_arg(args, "maxWidth", "maxHeight"), unit_arg(args));
  return nullptr;
}

Json cmd_window_set_focusable(const CommandContext& ctx, const Args& args) {
  window_arg(ctx, args).set_focusable(args.boolean("focusable"));
  return nullptr;
}

Json cmd_window_set_all_workspaces(const CommandContext& ctx, const Args& args) {
  window_arg(ctx, args).set_all_workspaces(args.boolean("allWorkspaces"));
  return nullptr;
}

Json cmd_window_set_always_on_top(const CommandContext& ctx, const Args& args) {
  window_arg(ctx, args).set_always_on_top(args.boolean("alwaysOnTop"));
  return nullptr;
}

Json cmd_emit_event(const CommandContext& ctx, const Args& args) {
  const auto target = args.opt_str("target");
  if (target && (ctx.windows == nullptr || ctx.windows->find_window(*target) == nullptr)) {
    throw CommandError(window_not_found(*target));
  }
  if (ctx.windows != nullptr) ctx.windows->emit(args.str("event"), args.any("payload"), target);
  return nullptr;
}

}  // namespace kelvra
