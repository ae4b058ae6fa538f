#include "pty/pty_commands.h"

#include <string_view>

#include "agents/agent_events.h"
#include "pty/pty_state.h"

namespace kelvra {
namespace {

PtyState& pty(const CommandContext& ctx) {
  if (ctx.state.pty == nullptr) throw CommandError("PTY state is not available");
  return *ctx.state.pty;
}

// A terminal id names its session in the table; one with a NUL character is refused
// (everything that shows or compares it as a C string would see another id).
void check_terminal_id(std::string_view id) {
  if (id.find('\0') != std::string_view::npos) throw CommandError("Invalid terminal id");
}

struct CreateArgs {
  std::optional<std::string> cwd;
  std::optional<std::string> terminal_id;
  std::optional<std::uint32_t> rows;
  std::optional<std::uint32_t> cols;
};

struct AttachArgs {
  std::string terminal_id;
};

struct IdArgs {
  std::uint64_t id = 0;
};

struct WriteArgs {
  std::uint64_t id = 0;
  std::string data;
};

struct ResizeArgs {
  std::uint64_t id = 0;
  std::uint16_t rows = 0;
  std::uint16_t cols = 0;
};

constexpr auto UI = CommandThread::UI;

// A terminal's row or column count: 1 to 65535, `fallback` when not given.
std::uint16_t size_arg(const std::optional<std::uint32_t>& value, std::uint16_t fallback) {
  if (!value) return fallback;
  if (*value == 0 || *value > 65535) {
    throw CommandError("A terminal's rows and columns must be between 1 and 65535");
  }
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

CommandGroup pty_commands() {
  return {
      {
          // A page that knows its widget's size starts the shell at that size, so the shell
          // draws its first prompt for the width it is shown at.
          command<CreateArgs>({"pty_create", UI, "number"},
                              {{"cwd", &CreateArgs::cwd},
                               {"terminalId", &CreateArgs::terminal_id},
                               {"rows", &CreateArgs::rows},
                               {"cols", &CreateArgs::cols}},
                              [](const CommandContext& ctx, const CreateArgs& a) {
                                if (a.terminal_id) check_terminal_id(*a.terminal_id);
                                return pty(ctx).create(a.cwd, ctx.origin, a.terminal_id,
                                                       size_arg(a.rows, 24), size_arg(a.cols, 80));
                              }),
          // The session a page that reloaded finds again by its terminal's id.
          command<AttachArgs>({"pty_attach", UI, "AttachedSession?"},
                              {{"terminalId", &AttachArgs::terminal_id}},
                              [](const CommandContext& ctx, const AttachArgs& a) {
                                check_terminal_id(a.terminal_id);
                                return pty(ctx).attach(a.terminal_id, ctx.origin);
                              }),
          command<IdArgs>(
              {"pty_read", UI, "PtyOutput"}, {{"id", &IdArgs::id}},
              [](const CommandContext& ctx, const IdArgs& a) { return pty(ctx).take(a.id); }),
          command<WriteArgs>({"pty_write", UI, "null"},
                             {{"id", &WriteArgs::id}, {"data", &WriteArgs::data}},
                             [](const CommandContext& ctx, const WriteArgs& a) {
                               pty(ctx).write(a.id, a.data);
                               // Keys typed while an agent's hook waits for a desktop answer answer
                               // in the terminal itself: the hook is let go.
                               if (ctx.state.agent_events != nullptr)
                                 ctx.state.agent_events->input(a.id);
                             }),
          command<ResizeArgs>(
              {"pty_resize", UI, "null"},
              {{"id", &ResizeArgs::id}, {"rows", &ResizeArgs::rows}, {"cols", &ResizeArgs::cols}},
              [](const CommandContext& ctx, const ResizeArgs& a) {
                pty(ctx).resize(a.id, a.rows, a.cols);
              }),
          command<IdArgs>({"pty_close", UI, "null"}, {{"id", &IdArgs::id}},
                          [](const CommandContext& ctx, const IdArgs& a) { pty(ctx).close(a.id); }),
          // What runs in the terminal's foreground now (null: the shell itself).
          command<IdArgs>(
              {"pty_foreground", UI, "ForegroundProcess?"}, {{"id", &IdArgs::id}},
              [](const CommandContext& ctx, const IdArgs& a) { return pty(ctx).foreground(a.id); }),
      },
      {
          {"PtyOutput", {{"seq", "number"}, {"data", "string"}}},
          {"AttachedSession",
           {{"id", "number"},
            {"screen", "string"},
            {"rows", "number"},
            {"cols", "number"},
            {"cwd", "string?"},
            {"ended", "boolean"},
            {"exitCode", "number?"}}},
          {"ForegroundProcess",
           {{"pid", "number"}, {"name", "string"}, {"argv", "string[]"}, {"agentType", "string?"}}},
      },
  };
}

}  // namespace kelvra
