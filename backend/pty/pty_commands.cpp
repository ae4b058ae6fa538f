#include "pty/pty_commands.h"

#include "pty/pty_state.h"

namespace kelvra {
namespace {

PtyState& pty(const CommandContext& ctx) {
  if (ctx.state.pty == nullptr) throw CommandError("PTY state is not available");
  return *ctx.state.pty;
}

}  // namespace

Json cmd_pty_create(const CommandContext& ctx, const Args& args) {
  return pty(ctx).create(args.opt_str("cwd"), ctx.origin, args.opt_str("terminalId"));
}

Json cmd_pty_read(const CommandContext& ctx, const Args& args) {
  return pty(ctx).read(args.u64("id"));
}

Json cmd_pty_write(const CommandContext& ctx, const Args& args) {
  pty(ctx).write(args.u64("id"), args.str("data"));
  return nullptr;
}

Json cmd_pty_resize(const CommandContext& ctx, const Args& args) {
  pty(ctx).resize(args.u64("id"), args.u16("rows"), args.u16("cols"));
  return nullptr;
}

Json cmd_pty_close(const CommandContext& ctx, const Args& args) {
  pty(ctx).close(args.u64("id"));
  return nullptr;
}

Json cmd_pty_attach(const CommandContext& ctx, const Args& args) {
  const auto attached = pty(ctx).attach(args.str("terminalId"), ctx.origin);
  return attached ? Json(*attached) : Json(nullptr);
}

Json cmd_pty_foreground(const CommandContext& ctx, const Args& args) {
  return foreground_json(pty(ctx).foreground(args.u64("id")));
}

}  // namespace kelvra
