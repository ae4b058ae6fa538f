/*
 * Checks, runs and describes backend commands held as rows of one table. build_command_table joins
 * the groups, refuses inconsistent rows and parses the shapes, so that faults in the declarations
 * surface when the table is first built rather than on a call. run_command then takes a call
 * through a fixed order: arguments checked against the row, context checked, handler run, result
 * compared with its shape. The take_arg overloads convert without checking, so they depend on
 * check_args having passed first.
 */
#include "app/command.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "common/excerpt.h"
#include "process/cancel_token.h"

namespace kelvra {
namespace {

// Tells whether a JSON number is a whole number from 0 to `max`, however the parser stored it. The
// unsigned case comes first because is_number_integer is also true for unsigned values. A float
// passes only if truncation leaves it unchanged: for a U16, 80.0 is accepted, while 80.5 truncates
// to 80 and is refused.
bool is_unsigned_in(const Json& v, std::uint64_t max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
  if (v.is_number_integer())
    return v.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max;
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return d >= 0 && d <= static_cast<double>(max) &&
           d == static_cast<double>(static_cast<std::uint64_t>(d));
  }
  return false;
}

bool is_i32(const Json& v) {
  if (v.is_number_integer()) {
    // An unsigned value is compared before any conversion to int64_t: 18446744073709551615 would
    // become -1 there and pass the range test below.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0x7fffffffULL;
    const auto i = v.get<std::int64_t>();
    return i >= std::numeric_limits<std::int32_t>::min() &&
           i <= std::numeric_limits<std::int32_t>::max();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range is tested before the cast, since converting a double outside the int32_t range is
    // undefined. NaN fails these comparisons too.
    return d >= std::numeric_limits<std::int32_t>::min() &&
           d <= std::numeric_limits<std::int32_t>::max() &&
           d == static_cast<double>(static_cast<std::int32_t>(d));
  }
  return false;
}

const char* expectation(ArgType t) {
  switch (t) {
    case ArgType::String:
      return "a string";
    case ArgType::OptString:
      return "a string or null";
    case ArgType::Bool:
      return "a boolean";
    case ArgType::U16:
      return "an unsigned 16-bit integer";
    case ArgType::U32:
      return "an unsigned 32-bit integer";
    case ArgType::OptU32:
      return "an unsigned 32-bit integer or null";
    case ArgType::I32:
      return "a 32-bit integer";
    case ArgType::U64:
      return "an unsigned integer";
    case ArgType::Any:
      return "any JSON value";
  }
  return "a value";
}

// `v` is a null pointer when the key is missing. A missing key and an explicit JSON null are
// treated alike, so the types that accept absence are decided first.
bool matches(ArgType t, const Json* v) {
  const bool absent = v == nullptr || v->is_null();
  switch (t) {
    case ArgType::OptString:
      return absent || v->is_string();
    case ArgType::OptU32:
      return absent || is_unsigned_in(*v, 0xffffffffULL);
    case ArgType::Any:
      return true;
    default:
      break;
  }
  // From here on `v` points to a non-null value, so the second switch can dereference it freely.
  if (absent) return false;
  switch (t) {
    case ArgType::String:
      return v->is_string();
    case ArgType::Bool:
      return v->is_boolean();
    case ArgType::U16:
      return is_unsigned_in(*v, 0xffffULL);
    case ArgType::U32:
      return is_unsigned_in(*v, 0xffffffffULL);
    case ArgType::I32:
      return is_i32(*v);
    case ArgType::U64:
      return is_unsigned_in(*v, std::numeric_limits<std::uint64_t>::max());
    default:
      return false;
  }
}

// Expects a value that is_unsigned_in has accepted; a negative integer would wrap to a huge number
// here.
std::uint64_t as_u64(const Json& v) {
  if (v.is_number_float()) return static_cast<std::uint64_t>(v.get<double>());
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  return static_cast<std::uint64_t>(v.get<std::int64_t>());
}

// Refuses the first declared argument that is missing or of the wrong type.
void check_args(const CommandSpec& spec, const Json& args) {
  if (!args.is_null() && !args.is_object()) {
    throw CommandError("invalid arguments for command " + spec.name + ": expected a JSON object");
  }
  for (const auto& a : spec.args) {
    const Json* v = nullptr;
    if (args.is_object()) {
      auto it = args.find(a.name);
      if (it != args.end()) v = &*it;
    }
    if (matches(a.type, v)) continue;
    // An explicit null is not reported as missing: the key is there, so the message goes on to
    // show the value that was sent.
    const bool missing = v == nullptr;
    throw CommandError("invalid args `" + a.name + "` for command `" + spec.name +
                       "`: " + (missing ? "missing required key, expected " : "expected ") +
                       expectation(a.type) + (missing ? "" : ", got " + json_excerpt(*v)));
  }
}

void check_shape(const Shape& shape, const Json& value, const CommandSpec& spec, const char* what,
                 const std::string& text) {
  // mismatch yields nothing when the value fits. An empty location adds no " at ..." to the
  // message; `text` serves only to quote the declared shape.
  if (auto where = shape.mismatch(value)) {
    throw CommandError(std::string(what) + " of command `" + spec.name +
                       "` does not have its declared shape `" + text + "`" +
                       (where->empty() ? "" : " at " + *where));
  }
}

// The shape a row declares: parsed when the table was built, or now for a row built apart
// from the table (with the table's records).
Shape declared(const std::shared_ptr<const Shape>& parsed, const std::string& text) {
  if (parsed) return *parsed;
  return Shape::parse(text, the_command_table().record_shapes);
}

}  // namespace

const char* arg_type_name(ArgType t) {
  switch (t) {
    case ArgType::String:
      return "string";
    case ArgType::OptString:
      return "string?";
    case ArgType::Bool:
      return "bool";
    case ArgType::U16:
      return "u16";
    case ArgType::U32:
      return "u32";
    case ArgType::OptU32:
      return "u32?";
    case ArgType::I32:
      return "i32";
    case ArgType::U64:
      return "u64";
    case ArgType::Any:
      return "json";
  }
  return "?";
}

// Moves the string out of the JSON value, so an argument can be taken only once. get_ref requires
// that the value really holds a string.
void take_arg(Json& v, std::string& out) {
  out = std::move(v.get_ref<std::string&>());
}
// An absent key arrives here as null, because the row's invoke reads it with obj[key], which
// inserts a null for a key that is not there.
void take_arg(Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
  } else {
    out = std::move(v.get_ref<std::string&>());
  }
}
void take_arg(Json& v, bool& out) {
  out = v.get<bool>();
}
// The narrowing loses nothing, as matches has already limited the value to 0..65535.
void take_arg(Json& v, std::uint16_t& out) {
  out = static_cast<std::uint16_t>(as_u64(v));
}
void take_arg(Json& v, std::uint32_t& out) {
  out = static_cast<std::uint32_t>(as_u64(v));
}
void take_arg(Json& v, std::optional<std::uint32_t>& out) {
  if (v.is_null()) {
    out.reset();
  } else {
    out = static_cast<std::uint32_t>(as_u64(v));
  }
}
void take_arg(Json& v, Json& out) {
  out = std::move(v);
}
void take_arg(Json& v, std::int32_t& out) {
  out = v.is_number_float() ? static_cast<std::int32_t>(v.get<double>())
                            : static_cast<std::int32_t>(v.get<std::int64_t>());
}
void take_arg(Json& v, std::uint64_t& out) {
  out = as_u64(v);
}

// After construction cancel_ is never null, which lets cancelled() and cancel_token() dereference
// it without a test.
TaskControl::TaskControl(Sink sink, std::shared_ptr<CancelToken> cancel)
    : sink_(std::move(sink)), cancel_(std::move(cancel)) {
  if (!cancel_) {
    // One token for every control that is never cancelled.
    static const auto never = std::make_shared<CancelToken>();
    cancel_ = never;
  }
}

void TaskControl::report(Json payload) const {
  if (sink_) sink_(std::move(payload));
}

bool TaskControl::cancelled() const {
  return cancel_->cancelled();
}

namespace command_detail {
// Copies only the descriptive part of a row. The command() templates add the arguments and invoke,
// and build_command_table adds the parsed shapes.
CommandSpec row(const CommandInfo& info) {
  CommandSpec spec;
  spec.name = info.name;
  spec.thread = info.thread;
  spec.result = info.result;
  spec.progress = info.progress;
  spec.needs_window = info.needs_window;
  return spec;
}
}  // namespace command_detail

CommandTable build_command_table(std::vector<CommandGroup> groups) {
  CommandTable table;
  for (auto& g : groups) {
    for (auto& c : g.commands) table.rows.push_back(std::move(c));
    for (auto& r : g.records) table.records.push_back(std::move(r));
  }
  std::set<std::string> names;
  for (const auto& row : table.rows) {
    if (row.name.empty() || !names.insert(row.name).second) {
      throw std::logic_error("command name `" + row.name + "` is empty or used twice");
    }
    std::set<std::string> keys;
    for (const auto& a : row.args) {
      if (a.name.empty() || !keys.insert(a.name).second) {
        throw std::logic_error("command " + row.name + ": argument `" + a.name +
                               "` is empty or bound twice");
      }
    }
    // Throws when exactly one side holds: a Task with empty progress text, or any other kind,
    // Queued included, with a progress text.
    if ((row.thread == CommandThread::Task) != !row.progress.empty()) {
      throw std::logic_error("command " + row.name +
                             ": a task declares the shape of its progress, and only a task");
    }
    if (!row.invoke) throw std::logic_error("command " + row.name + " has no handler");
  }
  // Records are parsed before the rows because each row's shape is parsed against this map.
  try {
    table.record_shapes = Shape::parse_records(table.records);
  } catch (const std::invalid_argument& e) {
    throw std::logic_error(std::string("command records: ") + e.what());
  }
  std::vector<std::string> used;
  for (auto& row : table.rows) {
    try {
      row.result_shape = std::make_shared<Shape>(Shape::parse(row.result, table.record_shapes));
      row.result_shape->collect_records(used);
      if (!row.progress.empty()) {
        row.progress_shape =
            std::make_shared<Shape>(Shape::parse(row.progress, table.record_shapes));
        row.progress_shape->collect_records(used);
      }
    } catch (const std::invalid_argument& e) {
      throw std::logic_error("command " + row.name + ": " + e.what());
    }
  }
  // Runs after all rows are parsed, since a record may be used by the last row alone.
  for (const auto& r : table.records) {
    if (std::find(used.begin(), used.end(), r.name) == used.end()) {
      throw std::logic_error("record " + r.name + " is declared but no command uses it");
    }
  }
  return table;
}

const std::vector<CommandSpec>& command_table() {
  return the_command_table().rows;
}

const std::vector<RecordShape>& command_records() {
  return the_command_table().records;
}

// Returns null for an unknown name. The pointer leads into the static table, whose rows do not
// change once built, so callers may keep it.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : command_table()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

Json run_command(const CommandSpec& spec, const CommandContext& ctx, Json args,
                 const TaskControl* task) {
  check_args(spec, args);
  // A UILater command is refused without an answer callback as well, even if its row does not set
  // needs_window, since it would have no way to deliver its result.
  if ((spec.needs_window && ctx.windows == nullptr) ||
      (spec.thread == CommandThread::UILater && !ctx.answer)) {
    throw CommandError("command " + spec.name + " needs the application window");
  }
  // Obtained before the handler runs, so a shape text that does not parse stops the call before
  // the handler has had any effect.
  const Shape result_shape = declared(spec.result_shape, spec.result);
  // A task's progress payloads are checked before they leave, like its result.
  TaskControl control;
  // A queued command gets the caller's token but an empty sink, so its reports are dropped.
  // Without a caller's control it keeps the default one, which is never cancelled.
  if (spec.thread == CommandThread::Queued && task != nullptr) {
    control = TaskControl({}, task->cancel_shared());
  } else if (spec.thread == CommandThread::Task) {
    // The sink holds `spec` by reference and `task` by pointer, so a handler must not keep a copy
    // of this control beyond the call. Payloads are checked even when `task` is null and nobody
    // receives them.
    control = TaskControl(
        [task, &spec, shape = declared(spec.progress_shape, spec.progress)](Json payload) {
          check_shape(shape, payload, spec, "a progress report", spec.progress);
          if (task != nullptr) task->report(std::move(payload));
        },
        task != nullptr ? task->cancel_shared() : nullptr);
  }
  Json result;
  try {
    // invoke moves values out of `args`, so `args` must not be read after this line.
    result = spec.invoke(ctx, control, args);
  } catch (const CommandError&) {
    throw;
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
  check_shape(result_shape, result, spec, "the result", spec.result);
  return result;
}

Json describe_commands() {
  // Indexed by the numeric value of CommandThread (UI is 0, Queued is 5), so the order must follow
  // the enum and a new enumerator needs an entry here.
  static const char* const kThreads[] = {"ui", "ui-later", "worker", "probe", "task", "queued"};
  Json list = Json::array();
  for (const auto& c : command_table()) {
    // Starts as an object so that a command without arguments is listed with {} rather than null.
    Json args = Json::object();
    for (const auto& a : c.args) args[a.name] = arg_type_name(a.type);
    Json row = {{"name", c.name},
                {"thread", kThreads[static_cast<int>(c.thread)]},
                {"args", std::move(args)},
                {"result", c.result}};
    if (!c.progress.empty()) row["progress"] = c.progress;
    list.push_back(std::move(row));
  }
  return list;
}

Json describe_records() {
  Json all = Json::object();
  for (const auto& r : command_records()) {
    Json fields = Json::object();
    for (const auto& [key, shape] : r.fields) fields[key] = shape;
    all[r.name] = std::move(fields);
  }
  return all;
}

}  // namespace kelvra
