#include "app/command.h"

#include <limits>

namespace kelvra {
namespace {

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
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= 0x7fffffffULL;
    const auto i = v.get<std::int64_t>();
    return i >= std::numeric_limits<std::int32_t>::min() &&
           i <= std::numeric_limits<std::int32_t>::max();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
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

std::uint64_t as_u64(const Json& v) {
  if (v.is_number_float()) return static_cast<std::uint64_t>(v.get<double>());
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  return static_cast<std::uint64_t>(v.get<std::int64_t>());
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

std::string Args::str(const char* key) const {
  return obj_.at(key).get<std::string>();
}

std::optional<std::string> Args::opt_str(const char* key) const {
  auto it = obj_.find(key);
  if (it == obj_.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

bool Args::boolean(const char* key) const {
  return obj_.at(key).get<bool>();
}
std::uint16_t Args::u16(const char* key) const {
  return static_cast<std::uint16_t>(as_u64(obj_.at(key)));
}
std::uint32_t Args::u32(const char* key) const {
  return static_cast<std::uint32_t>(as_u64(obj_.at(key)));
}
std::optional<std::uint32_t> Args::opt_u32(const char* key) const {
  auto it = obj_.find(key);
  if (it == obj_.end() || it->is_null()) return std::nullopt;
  return static_cast<std::uint32_t>(as_u64(*it));
}
std::int32_t Args::i32(const char* key) const {
  const Json& v = obj_.at(key);
  if (v.is_number_float()) return static_cast<std::int32_t>(v.get<double>());
  return static_cast<std::int32_t>(v.get<std::int64_t>());
}
std::uint64_t Args::u64(const char* key) const {
  return as_u64(obj_.at(key));
}

const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : command_table()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

Args validate_args(const CommandSpec& spec, const Json& args) {
  if (!args.is_null() && !args.is_object()) {
    throw CommandError(std::string("invalid arguments for command ") + spec.name +
                       ": expected a JSON object");
  }
  Json out = Json::object();
  for (const auto& a : spec.args) {
    const Json* v = nullptr;
    if (args.is_object()) {
      auto it = args.find(a.name);
      if (it != args.end()) v = &*it;
    }
    if (!matches(a.type, v)) {
      const bool missing = v == nullptr;
      throw CommandError(std::string("invalid args `") + a.name + "` for command `" + spec.name +
                         "`: " + (missing ? "missing required key, expected " : "expected ") +
                         expectation(a.type) + (missing ? "" : ", got " + v->dump()));
    }
    out[a.name] = v ? *v : Json(nullptr);
  }
  return Args(std::move(out));
}

Json run_command(const CommandSpec& spec, const CommandContext& ctx, const Json& args) {
  Args checked = validate_args(spec, args);
  if ((spec.needs_window && ctx.windows == nullptr) ||
      (spec.thread == CommandThread::UILater && !ctx.answer)) {
    throw CommandError(std::string("command ") + spec.name + " needs the application window");
  }
  try {
    return spec.handler(ctx, checked);
  } catch (const CommandError&) {
    throw;
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
}

Json describe_commands() {
  Json list = Json::array();
  for (const auto& c : command_table()) {
    Json args = Json::object();
    for (const auto& a : c.args) args[a.name] = arg_type_name(a.type);
    list.push_back({{"name", c.name},
                    {"thread", c.thread == CommandThread::Worker    ? "worker"
                               : c.thread == CommandThread::UILater ? "ui-later"
                                                                    : "ui"},
                    {"args", args}});
  }
  return list;
}

}  // namespace kelvra
