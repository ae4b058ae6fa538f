#include "app/app_commands.h"

#include "app/window_host.h"

namespace kelvra {
namespace {
constexpr std::string_view kPetWindow = "pet";

void require_pet(const CommandContext& ctx) {
  if (ctx.windows == nullptr || ctx.windows->find_window(kPetWindow) == nullptr) {
    throw CommandError(window_not_found(kPetWindow));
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
  ctx.windows->pick_folder(args.str("title"), ctx.answer);
  return nullptr;
}

Json cmd_notify_desktop(const CommandContext& ctx, const Args& args) {
  return ctx.windows->notify(args.str("title"), args.str("body"), args.str("tag"));
}

}  // namespace kelvra
