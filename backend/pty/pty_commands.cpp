#include "pty/pty_commands.h"

#include <string_view>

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

}  // namespace

CommandGroup pty_commands() {
  return {
      {
          command<CreateArgs>({"pty_create", UI, "number"},
                              {{"cwd", &CreateArgs::cwd}, {"terminalId", &CreateArgs::terminal_id}},
                              [](const CommandContext& ctx, const CreateArgs& a) {
                                if (a.terminal_id) check_terminal_id(*a.terminal_id);
                                return pty(ctx).create(a.cwd, ctx.origin, a.terminal_id);
                              }),
          // The session a page that reloaded finds again by its terminal's id.
          command<AttachArgs>({"pty_attach", UI, "AttachedSession?"},
                              {{"terminalId", &AttachArgs::terminal_id}},
                              [](const CommandContext& ctx, const AttachArgs& a) {
                                check_terminal_id(a.terminal_id);
                                return pty(ctx).attach(a.terminal_id, ctx.origin);
                              }),
          command<IdArgs>(
              {"pty_read", UI, "string"}, {{"id", &IdArgs::id}},
              [](const CommandContext& ctx, const IdArgs& a) { return pty(ctx).read(a.id); }),
          command<WriteArgs>(
              {"pty_write", UI, "null"}, {{"id", &WriteArgs::id}, {"data", &WriteArgs::data}},
              [](const CommandContext& ctx, const WriteArgs& a) { pty(ctx).write(a.id, a.data); }),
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
          {"AttachedSession", {{"id", "number"}, {"replay", "string"}, {"cwd", "string?"}}},
          {"ForegroundProcess",
           {{"pid", "number"}, {"name", "string"}, {"argv", "string[]"}, {"agentType", "string?"}}},
      },
  };
}

}  // namespace kelvra
