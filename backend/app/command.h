#pragma once
// One backend command is one row: its name, where it runs, its arguments bound to the
// fields of an argument struct, the shape of its result (and, for a task, of its progress
// reports) and its handler. Each subsystem lists its rows beside its handlers
// (`backend/<subsystem>/<subsystem>_commands.cpp`); command_table.cpp joins the lists into
// the one table that the page bridge and `kelvra-workspace invoke` dispatch through.
//
// A row reads like this:
//
//   struct ResizeArgs {
//     std::uint64_t id = 0;
//     std::uint16_t rows = 0;
//     std::uint16_t cols = 0;
//   };
//   command<ResizeArgs>({"pty_resize", CommandThread::UI, "null"},
//                       {{"id", &ResizeArgs::id}, {"rows", &ResizeArgs::rows},
//                        {"cols", &ResizeArgs::cols}},
//                       [](const CommandContext& ctx, ResizeArgs a) { ... });
//
// The key written in the row ("rows", camelCase as the page sends it) is bound to the field
// the handler reads; the field's C++ type says which JSON values the key accepts. The
// handler is any callable taking, in this order, any of `const CommandContext&`,
// `TaskControl&` and the argument struct (by value); a command without arguments leaves
// the struct out. It returns the result: a Json, a record with a to_json, a string, a
// number, a bool, a std::optional of one of these (null when empty), or void (null). The
// result shape in the row (see result_shape.h) is checked on every call.
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/result_shape.h"
#include "common/errors.h"
#include "common/json.h"

namespace kelvra {

class AgentEvents;
class CancelToken;
class GitRepoQueue;
class PtyState;
class TaskRunner;
class WindowHost;

// Argument types as the page sends them (JSON), named in `invoke --list` and in the page's
// contract by arg_type_name.
enum class ArgType {
  String,     // std::string: a JSON string
  OptString,  // std::optional<std::string>: a JSON string, null or absent
  Bool,       // bool: a JSON boolean
  U16,        // std::uint16_t: an unsigned integer 0..65535
  U32,        // std::uint32_t: an unsigned integer 0..4294967295
  OptU32,     // std::optional<std::uint32_t>: as U32, null or absent
  I32,        // std::int32_t: a signed 32-bit integer
  U64,        // std::uint64_t: an unsigned integer (session ids)
  Any,        // Json: any JSON value (absent: null)
};
const char* arg_type_name(ArgType t);

struct ArgSpec {
  std::string name;  // camelCase key
  ArgType type;
};

// Where a command body runs. UI: on the main thread, in arrival order (quick commands whose
// order matters: storage, pty, platform, pet). UILater: starts on the main thread like UI
// but answers later through CommandContext::answer (a dialog waiting for the user), while
// the main thread goes on serving other calls. Worker: on the worker pool, so that a slow
// command (processes, network, disk walks) never freezes the windows. Probe: like Worker,
// but on a pool of its own, for commands that wait on programs the app does not control
// (an agent's version probe, the user's shell and its start-up files) and may take seconds,
// so that they never hold the workers the quick commands need. Task: a long-running
// command on a thread of its own, which reports progress to the caller while it runs and
// can be cancelled; the call still answers once, at the end. Queued: a command that changes
// a Git repository and may first wait for its turn there (behind a fetch from a silent
// remote, or another process): on a thread of its own like a task, so that waiting never
// holds a worker, with a TaskControl whose token ends the wait (a page that goes away, a
// signal to `invoke`), but without progress reports.
enum class CommandThread { UI, UILater, Worker, Probe, Task, Queued };

// Process-wide state, registered once at start-up and reached by type.
struct AppState {
  PtyState* pty = nullptr;
  TaskRunner* tasks = nullptr;
  GitRepoQueue* git_repos = nullptr;    // required by the Git commands that change a repository
  AgentEvents* agent_events = nullptr;  // the app's channel for agents' own events (none in invoke)
};

// What a handler may use besides its arguments. `origin` identifies the webview that sent
// the call (0 for the command line); `windows` is null when no window exists. `answer` is
// set for UILater commands only: the handler passes it on, and it is called once, on the
// main thread, with the command's result (the handler's own return value is not used).
struct CommandContext {
  AppState& state;
  std::uint64_t origin = 0;
  WindowHost* windows = nullptr;
  std::function<void(Json result)> answer = {};
};

// What a task may do while it runs: report progress to its caller and see whether it was
// asked to stop. Commands of the other kinds get one that reports nowhere and is never
// cancelled.
class TaskControl {
 public:
  using Sink = std::function<void(Json)>;
  // `sink` receives each progress payload (may be empty: reports are dropped); `cancel` is
  // the token the caller cancels (null: never cancelled).
  explicit TaskControl(Sink sink = {}, std::shared_ptr<CancelToken> cancel = nullptr);
  // Sends one progress payload. In run_command the payload is checked against the row's
  // progress shape first (a mismatch throws CommandError).
  void report(Json payload) const;
  const CancelToken& cancel_token() const { return *cancel_; }
  const std::shared_ptr<CancelToken>& cancel_shared() const { return cancel_; }
  bool cancelled() const;

 private:
  Sink sink_;
  std::shared_ptr<CancelToken> cancel_;
};

// The row of one command, as command_table() holds it. Build rows with command() below.
struct CommandSpec {
  std::string name;
  CommandThread thread = CommandThread::UI;
  std::vector<ArgSpec> args;
  std::string result;         // shape text of the result
  std::string progress;       // shape text of each progress payload; tasks only
  bool needs_window = false;  // refused on the command line
  // Decodes `args` (already checked against `args`; values are moved out of it) into the
  // argument struct and runs the handler.
  std::function<Json(const CommandContext&, TaskControl&, Json& args)> invoke;
  // `result` and `progress` parsed, filled by build_command_table.
  std::shared_ptr<const Shape> result_shape;
  std::shared_ptr<const Shape> progress_shape;
};

// What a row says besides its arguments and handler.
struct CommandInfo {
  const char* name;
  CommandThread thread;
  const char* result;         // shape text
  const char* progress = "";  // shape text of progress payloads, tasks only
  bool needs_window = false;
};

// One subsystem's rows and the records their shapes name (each record declared by the
// subsystem that owns it).
struct CommandGroup {
  std::vector<CommandSpec> commands;
  std::vector<RecordShape> records = {};
};

// ---- Binding argument keys to fields --------------------------------------------------

template <typename T>
struct ArgKind;
template <>
struct ArgKind<std::string> : std::integral_constant<ArgType, ArgType::String> {};
template <>
struct ArgKind<std::optional<std::string>> : std::integral_constant<ArgType, ArgType::OptString> {};
template <>
struct ArgKind<bool> : std::integral_constant<ArgType, ArgType::Bool> {};
template <>
struct ArgKind<std::uint16_t> : std::integral_constant<ArgType, ArgType::U16> {};
template <>
struct ArgKind<std::uint32_t> : std::integral_constant<ArgType, ArgType::U32> {};
template <>
struct ArgKind<std::optional<std::uint32_t>> : std::integral_constant<ArgType, ArgType::OptU32> {};
template <>
struct ArgKind<std::int32_t> : std::integral_constant<ArgType, ArgType::I32> {};
template <>
struct ArgKind<std::uint64_t> : std::integral_constant<ArgType, ArgType::U64> {};
template <>
struct ArgKind<Json> : std::integral_constant<ArgType, ArgType::Any> {};

// Moves a checked value (null for an absent optional key) into a field of its type.
void take_arg(Json& v, std::string& out);
void take_arg(Json& v, std::optional<std::string>& out);
void take_arg(Json& v, bool& out);
void take_arg(Json& v, std::uint16_t& out);
void take_arg(Json& v, std::uint32_t& out);
void take_arg(Json& v, std::optional<std::uint32_t>& out);
void take_arg(Json& v, std::int32_t& out);
void take_arg(Json& v, std::uint64_t& out);
void take_arg(Json& v, Json& out);

// One argument of a row: a camelCase key bound to a field of the argument struct `A`.
template <typename A>
class Arg {
 public:
  template <typename T>
  Arg(const char* key, T A::*field)
      : spec_{key, ArgKind<T>::value}, store_([field](A& a, Json& v) { take_arg(v, a.*field); }) {}
  const ArgSpec& spec() const { return spec_; }
  void store(A& a, Json& v) const { store_(a, v); }

 private:
  ArgSpec spec_;
  std::function<void(A&, Json&)> store_;
};

// ---- Building rows --------------------------------------------------------------------

namespace command_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename F, typename... P>
Json result_of(F& f, P&&... p) {
  using R = std::invoke_result_t<F&, P...>;
  if constexpr (std::is_void_v<R>) {
    std::invoke(f, std::forward<P>(p)...);
    return nullptr;
  } else if constexpr (IsOptional<std::remove_cvref_t<R>>::value) {
    auto value = std::invoke(f, std::forward<P>(p)...);
    return value ? Json(std::move(*value)) : Json(nullptr);
  } else {
    return Json(std::invoke(f, std::forward<P>(p)...));
  }
}

// Calls `f` with whichever of (context, task control, arguments) it takes, in that order.
template <typename A, typename F>
Json call(F& f, const CommandContext& ctx, TaskControl& task, A&& args) {
  using C = const CommandContext&;
  using T = TaskControl&;
  if constexpr (std::is_invocable_v<F&, C, T, A&&>) {
    return result_of(f, ctx, task, std::move(args));
  } else if constexpr (std::is_invocable_v<F&, C, A&&>) {
    return result_of(f, ctx, std::move(args));
  } else if constexpr (std::is_invocable_v<F&, T, A&&>) {
    return result_of(f, task, std::move(args));
  } else {
    static_assert(std::is_invocable_v<F&, A&&>,
                  "a handler takes (context?, task control?, argument struct)");
    return result_of(f, std::move(args));
  }
}

template <typename F>
Json call_without_args(F& f, const CommandContext& ctx, TaskControl& task) {
  using C = const CommandContext&;
  using T = TaskControl&;
  if constexpr (std::is_invocable_v<F&, C, T>) {
    return result_of(f, ctx, task);
  } else if constexpr (std::is_invocable_v<F&, C>) {
    return result_of(f, ctx);
  } else if constexpr (std::is_invocable_v<F&, T>) {
    return result_of(f, task);
  } else {
    static_assert(std::is_invocable_v<F&>, "a handler takes (context?, task control?)");
    return result_of(f);
  }
}

CommandSpec row(const CommandInfo& info);

}  // namespace command_detail

// A row whose arguments are the bound fields of `A`.
template <typename A, typename F>
CommandSpec command(const CommandInfo& info, std::vector<Arg<A>> args, F handler) {
  static_assert(std::is_default_constructible_v<A>);
  CommandSpec spec = command_detail::row(info);
  for (const auto& a : args) spec.args.push_back(a.spec());
  spec.invoke = [args = std::move(args), handler = std::move(handler)](
                    const CommandContext& ctx, TaskControl& task, Json& obj) mutable -> Json {
    A decoded{};
    for (const auto& a : args) a.store(decoded, obj[a.spec().name]);
    return command_detail::call(handler, ctx, task, std::move(decoded));
  };
  return spec;
}

// A row without arguments.
template <typename F>
CommandSpec command(const CommandInfo& info, F handler) {
  CommandSpec spec = command_detail::row(info);
  spec.invoke = [handler = std::move(handler)](const CommandContext& ctx, TaskControl& task,
                                               Json&) mutable -> Json {
    return command_detail::call_without_args(handler, ctx, task);
  };
  return spec;
}

// ---- The table and dispatch -----------------------------------------------------------

// The joined and checked groups of every subsystem, with the records' parsed shapes.
struct CommandTable {
  std::vector<CommandSpec> rows;
  std::vector<RecordShape> records;
  std::map<std::string, Shape> record_shapes;
};

// Joins `groups` in order and checks them together: command names unique, argument keys
// unique within a row, progress declared exactly for tasks, every shape parses and names only
// declared records, every record used. Throws std::logic_error naming the first fault.
CommandTable build_command_table(std::vector<CommandGroup> groups);

// The one table of every subsystem's commands (command_table.cpp), built on first use.
const CommandTable& the_command_table();
const std::vector<CommandSpec>& command_table();
const std::vector<RecordShape>& command_records();
const CommandSpec* find_command(std::string_view name);

// Checks `args` (a JSON object, or null for none) against the row, moves the declared values
// into the handler's argument struct and runs the handler on the calling thread; then checks
// its result against the row's result shape. A missing or mistyped argument throws
// CommandError naming the argument and the command, before the body runs; keys the command
// does not declare are ignored. A command that needs the window throws CommandError when
// `ctx.windows` is null. A result (or a task's progress payload) that does not have the
// declared shape throws CommandError saying where it differs. Any other exception becomes a
// CommandError with its message. `task` is the caller's control of a task (null: reports
// go nowhere, never cancelled).
Json run_command(const CommandSpec& spec, const CommandContext& ctx, Json args,
                 const TaskControl* task = nullptr);

// The table as JSON (name, thread, args with types, result and progress shapes), for
// `invoke --list` and the page's contract test.
Json describe_commands();
// The records as JSON ({name: {key: shape, ...}, ...}), for `invoke --records`.
Json describe_records();

}  // namespace kelvra
