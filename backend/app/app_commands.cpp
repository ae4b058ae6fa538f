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

struct TitleArgs {
  std::string title;
};

struct NotifyArgs {
  std::string title;
  std::string body;
  std::string tag;
};

constexpr auto UI = CommandThread::UI;
constexpr auto UILater = CommandThread::UILater;

}  // namespace

CommandGroup app_commands() {
  return {{
      // The native folder chooser, answered once the user closed it: the chosen folder, or
      // null when cancelled. The main thread serves other calls meanwhile.
      command<TitleArgs>(
          {.name = "pick_folder", .thread = UILater, .result = "string?", .needs_window = true},
          {{"title", &TitleArgs::title}},
          [](const CommandContext& ctx, const TitleArgs& a) {
            ctx.windows->pick_folder(a.title, ctx.answer);
          }),
      // A desktop notification; true when it was shown.
      command<NotifyArgs>(
          {.name = "notify_desktop", .thread = UI, .result = "boolean", .needs_window = true},
          {{"title", &NotifyArgs::title}, {"body", &NotifyArgs::body}, {"tag", &NotifyArgs::tag}},
          [](const CommandContext& ctx, const NotifyArgs& a) {
            return ctx.windows->notify(a.title, a.body, a.tag);
          }),
      command({"pet_configure_overlay", UI, "null"},
              [](const CommandContext& ctx) { require_pet(ctx); }),
      command({"pet_is_cursor_inside", UI, "boolean"},
              [](const CommandContext& ctx) {
                require_pet(ctx);
                return false;
              }),
  }};
}

}  // namespace kelvra
