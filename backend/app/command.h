#pragma once
// The shape of one backend command: its name, its declared arguments, the thread it runs
// on and its handler. Every command is one row of the table in command_table.cpp, which
// both the page bridge and `kelvra-workspace invoke` use.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/json.h"

namespace kelvra {

class PtyState;
class WindowHost;

// Argument types as the page sends them (JSON).
enum class ArgType {
  String,     // JSON string
  OptString,  // JSON string, null or absent
  Bool,       // JSON boolean
  U16,        // unsigned integer 0..65535
  U32,        // unsigned integer 0..4294967295
  OptU32,     // unsigned 32-bit integer, null or absent
  I32,        // signed 32-bit integer
  U64,        // unsigned integer (session ids)
  Any,        // any JSON value (absent: null)
};

struct ArgSpec {
  const char* name;  // camelCase key
  ArgType type;
};

// Where a command body runs. UI: on the main thread, in arrival order (quick commands
// whose order matters: storage, pty, platform, pet). UILater: starts on the main thread
// like UI but answers later through CommandContext::answer (a dialog waiting for the
// user), while the main thread goes on serving other calls. Worker: on the worker pool, so
// a slow command (processes, network, disk walks) never freezes the windows.
enum class CommandThread { UI, UILater, Worker };

// Process-wide state, registered once at start-up and reached by type.
struct AppState {
  PtyState* pty = nullptr;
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

// Validated arguments: every declared key is present with its declared type.
class Args {
 public:
  explicit Args(Json obj) : obj_(std::move(obj)) {}
  std::string str(const char* key) const;
  std::optional<std::string> opt_str(const char* key) const;
  bool boolean(const char* key) const;
  std::uint16_t u16(const char* key) const;
  std::uint32_t u32(const char* key) const;
  std::optional<std::uint32_t> opt_u32(const char* key) const;
  std::int32_t i32(const char* key) const;
  std::uint64_t u64(const char* key) const;
  const Json& any(const char* key) const { return obj_.at(key); }
  const Json& raw() const { return obj_; }

 private:
  Json obj_;
};

// A handler returns the command's JSON result or throws CommandError with the text the
// page receives.
using CommandHandler = Json (*)(const CommandContext&, const Args&);

struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
  CommandThread thread;
  CommandHandler handler;
  bool needs_window = false;  // refused on the command line
};

// The registration table, in a fixed order.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// Checks `args` (a JSON object, or null for none) against the declaration. A missing or
// mistyped argument throws CommandError naming the argument and the command; the command
// body does not run. Keys the command does not declare are ignored.
Args validate_args(const CommandSpec& spec, const Json& args);

// Validates and runs one command on the calling thread. Throws CommandError on failure;
// any other exception is turned into a CommandError with its message.
Json run_command(const CommandSpec& spec, const CommandContext& ctx, const Json& args);

// The table as JSON (name, thread, args with types), for the page's contract test.
Json describe_commands();

const char* arg_type_name(ArgType t);

}  // namespace kelvra
