#include "app/app_commands.h"

#include "app/window_host.h"
#include "common/errors.h"
#include "common/excerpt.h"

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
  std::optional<std::string> actions;  // "allow,deny": the buttons of an agent's question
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
      // A desktop notification; true when it was shown. `actions` adds answer buttons
      // ("allow", "deny") whose click the page hears with the action's name.
      command<NotifyArgs>(
          {.name = "notify_desktop", .thread = UI, .result = "boolean", .needs_window = true},
          {{"title", &NotifyArgs::title},
           {"body", &NotifyArgs::body},
           {"tag", &NotifyArgs::tag},
           {"actions", &NotifyArgs::actions}},
          [](const CommandContext& ctx, const NotifyArgs& a) {
            std::vector<NotificationAction> actions;
            if (a.actions && !a.actions->empty()) {
              std::size_t start = 0;
              while (start <= a.actions->size()) {
                std::size_t end = a.actions->find(',', start);
                if (end == std::string::npos) end = a.actions->size();
                const std::string id = a.actions->substr(start, end - start);
                if (id == "allow")
                  actions.push_back({"allow", "Allow"});
                else if (id == "deny")
                  actions.push_back({"deny", "Deny"});
                else
                  throw CommandError("Unknown notification action: " + text_excerpt(id));
                start = end + 1;
              }
            }
            return ctx.windows->notify(a.title, a.body, a.tag, actions);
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
