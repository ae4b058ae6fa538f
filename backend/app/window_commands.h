#pragma once
// Commands on the windows of the window table, addressed by label, and events sent by a
// page. Without windows (the command line) every window is missing: "<label> window not
// found". Positions and sizes read back are physical pixels; `logical` says which unit a
// position or size being set is in.
#include "app/command.h"

namespace kelvra {
// "1.0.1": the application's version from the build.
Json cmd_app_version(const CommandContext&, const Args&);
// Whether a window labelled `label` exists.
Json cmd_window_exists(const CommandContext&, const Args&);
Json cmd_window_show(const CommandContext&, const Args&);
Json cmd_window_hide(const CommandContext&, const Args&);
// {label, x, y, logical}: moves the window's top-left corner.
Json cmd_window_set_position(const CommandContext&, const Args&);
// {x, y} of the window frame's top-left corner.
Json cmd_window_outer_position(const CommandContext&, const Args&);
// {width, height} of the page area.
Json cmd_window_inner_size(const CommandContext&, const Args&);
// Physical pixels per logical pixel (a number).
Json cmd_window_scale_factor(const CommandContext&, const Args&);
// {label, width, height, logical}: sizes of 0 are refused.
Json cmd_window_set_size(const CommandContext&, const Args&);
// {label, minWidth, minHeight, maxWidth, maxHeight, logical}: a bound's width and height
// are given together or both null (unbounded).
Json cmd_window_set_size_limits(const CommandContext&, const Args&);
Json cmd_window_set_focusable(const CommandContext&, const Args&);
Json cmd_window_set_all_workspaces(const CommandContext&, const Args&);
Json cmd_window_set_always_on_top(const CommandContext&, const Args&);
// {event, payload, target}: sends `event` with `payload` (any JSON) to the page of every
// window, or only to the window labelled `target`; a missing target window is an error.
Json cmd_emit_event(const CommandContext&, const Args&);
}  // namespace kelvra
