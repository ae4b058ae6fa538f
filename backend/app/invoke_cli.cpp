#include "app/invoke_cli.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "app/command.h"
#include "pty/pty_state.h"

namespace kelvra {
namespace {

constexpr const char* kUsage =
    "usage: kelvra-workspace invoke NAME ['{\"camelCaseArg\": ...}']\n"
    "       kelvra-workspace invoke --stdin   (one {\"command\": NAME, \"args\": {...}} per line)\n"
    "       kelvra-workspace invoke --list    (the command table as JSON)\n"
    "       kelvra-workspace invoke --records (the records that results name, as JSON)\n";

// Runs one call; returns the result or throws CommandError.
Json call(const CommandContext& ctx, const std::string& name, Json args) {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) throw CommandError("Unknown command: " + name);
  return run_command(*spec, ctx, std::move(args));
}

int run_stdin(const CommandContext& ctx) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json answer;
    try {
      Json req = Json::parse(line);
      if (!req.is_object() || !req.contains("command") || !req["command"].is_string()) {
        throw CommandError("each line must be a JSON object with a string \"command\"");
      }
      Json args = req.contains("args") ? std::move(req["args"]) : Json();
      answer = {{"ok", call(ctx, req["command"].get<std::string>(), std::move(args))}};
    } catch (const Json::parse_error& e) {
      answer = {{"error", std::string("invalid JSON: ") + e.what()}};
    } catch (const std::exception& e) {
      answer = {{"error", e.what()}};
    }
    std::cout << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}

}  // namespace

int run_invoke_cli(int argc, char** argv) {
  if (argc < 1) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string first = argv[0];
  if (first == "--list") {
    std::cout << describe_commands().dump(2) << '\n';
    return 0;
  }
  if (first == "--records") {
    std::cout << describe_records().dump(2) << '\n';
    return 0;
  }
  PtyState pty;
  AppState state{&pty};
  CommandContext ctx{state, 0, nullptr};
  if (first == "--stdin") return run_stdin(ctx);
  if (first.rfind("-", 0) == 0 || argc > 2) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    Json args = argc > 1 ? Json::parse(argv[1]) : Json::object();
    const Json result = call(ctx, first, std::move(args));
    std::cout << result.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
  } catch (const Json::parse_error& e) {
    std::cerr << "invalid JSON arguments: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvra
