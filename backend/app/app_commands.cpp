#include "app/app_commands.h"

#include "app/window_host.h"

namespace kelvra {
namespace {
void require_pet(const CommandContext& ctx) {
  if (ctx.windows == nullptr || !ctx.windows->has_pet_window()) {
    throw CommandError("pet window not found");
  }
}
}  // namespace

Json cmd_pet_configure_overlay(const CommandContext& ctx, const Args&) {
  require_pet(ctx);
  return nullptr;
}

Json cmd_pet_is_cursor_inside(const CommandContext& ctx, const Args&) {
  require_pet(ctx);
  return false;
}

Json cmd_pick_folder(const CommandContext& ctx, const Args& args) {
  return ctx.windows->pick_folder(args.str("title"));
}

Json cmd_notify_desktop(const CommandContext& ctx, const Args& args) {
  return ctx.windows->notify(args.str("title"), args.str("body"), args.str("tag"));
}

}  // namespace kelvra
