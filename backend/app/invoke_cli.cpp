#include "app/invoke_cli.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <new>
#include <string>

#include "app/command.h"
#include "app/json_input.h"
#include "app/request_lines.h"
#include "app/termination.h"
#include "common/excerpt.h"
#include "git/git_repo.h"
#include "process/cancel_token.h"
#include "pty/pty_state.h"

namespace kelvra {
namespace {

constexpr const char* kUsage =
    "usage: kelvra-workspace invoke NAME ['{\"camelCaseArg\": ...}']\n"
    "       kelvra-workspace invoke --stdin   (one {\"command\": NAME, \"args\": {...}} per line)\n"
    "       kelvra-workspace invoke --list    (the command table as JSON)\n"
    "       kelvra-workspace invoke --records (the records that results name, as JSON)\n";

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// While a task runs, the termination signals (SIGTERM, SIGINT, SIGHUP) cancel it instead of
// ending the process at once, so that the task ends its child processes first. Afterwards
// the signal is raised again with the handling it had before, and the process ends as it
// would have. A signal that is ignored (nohup) stays ignored.
class CancelOnSignals {
 public:
  explicit CancelOnSignals(CancelToken& token) {
    token_.store(&token);
    struct sigaction sa {};
    sa.sa_handler = [](int sig) {
      caught_ = sig;
      if (CancelToken* t = token_.load()) t->cancel();
    };
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
      struct sigaction now {};
      if (sigaction(kTerminationSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) {
        continue;
      }
      installed_[i] = sigaction(kTerminationSignals[i], &sa, &old_[i]) == 0;
    }
  }
  ~CancelOnSignals() {
    for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
      if (installed_[i]) sigaction(kTerminationSignals[i], &old_[i], nullptr);
    }
    token_.store(nullptr);
    if (const int sig = caught_) {
      caught_ = 0;
      std::cout.flush();
      ::raise(sig);
    }
  }
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

 private:
  static inline std::atomic<CancelToken*> token_{nullptr};
  static inline volatile sig_atomic_t caught_ = 0;
  struct sigaction old_[std::size(kTerminationSignals)]{};
  bool installed_[std::size(kTerminationSignals)] = {};
};

// Runs one call; returns the result or throws CommandError. A task's progress reports go to
// `progress` as they come.
Json call(const CommandContext& ctx, const std::string& name, Json args,
          const TaskControl::Sink& progress) {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) throw CommandError("Unknown command: " + text_excerpt(name));
  const bool cancellable =
      spec->thread == CommandThread::Task || spec->thread == CommandThread::Queued;
  if (!cancellable) return run_command(*spec, ctx, std::move(args));
  // A termination signal ends a task, or the wait of a queued command for its turn.
  auto token = std::make_shared<CancelToken>();
  const TaskControl control(progress, token);
  const CancelOnSignals signals(*token);
  return run_command(*spec, ctx, std::move(args), &control);
}

// One request line's answer: {"ok": result} or {"error": text}. With "progress": true, a
// task's reports come first, one {"progress": report} line each.
Json answer_line(const CommandContext& ctx, const std::string& line) {
  try {
    Json req;
    try {
      req = parse_input_json(line);
    } catch (const InvalidJson& e) {
      return {{"error", std::string("invalid JSON: ") + e.what()}};
    }
    if (!req.is_object() || !req.contains("command") || !req["command"].is_string()) {
      throw CommandError("each line must be a JSON object with a string \"command\"");
    }
    const bool follow = req.contains("progress") && req["progress"] == true;
    Json args = req.contains("args") ? std::move(req["args"]) : Json();
    const auto progress = [follow](Json report) {
      if (follow) std::cout << dump(Json{{"progress", std::move(report)}}) << '\n' << std::flush;
    };
    return {{"ok", call(ctx, req["command"].get<std::string>(), std::move(args), progress)}};
  } catch (const std::bad_alloc&) {
    return {{"error", os_error_text(ENOMEM)}};
  } catch (const std::exception& e) {
    return {{"error", e.what()}};
  }
}

int run_stdin(const CommandContext& ctx) {
  // A termination signal ends the reading before the next line (see termination.h).
  LineReader reader(STDIN_FILENO, kMaxRequestLine, termination_wake_fd());
  for (;;) {
    if (termination_requested()) return 0;
    LineReader::Next next;
    try {
      next = reader.next();
    } catch (const std::bad_alloc&) {
      std::cerr << "invoke: cannot read standard input: " << os_error_text(ENOMEM) << '\n';
      return 1;
    }
    switch (next.status) {
      case LineReader::Status::End:
      case LineReader::Status::Stopped:
        return 0;
      case LineReader::Status::Failed:
        std::cerr << "invoke: cannot read standard input: " << os_error_text(next.error) << '\n';
        return 1;
      case LineReader::Status::TooLong:
        std::cout << dump(Json{{"error", "request line longer than " +
                                             std::to_string(kMaxRequestLine >> 20) + " MiB"}})
                  << '\n'
                  << std::flush;
        continue;
      case LineReader::Status::Line:
        break;
    }
    if (next.line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << dump(answer_line(ctx, next.line)) << '\n' << std::flush;
  }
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
  const EndInputOnSignal end_on_signal;  // declared first: it goes last
  PtyState pty;
  GitRepoQueue git_repos;
  AppState state{&pty, nullptr, &git_repos};
  CommandContext ctx{state, 0, nullptr};
  if (first == "--stdin") return run_stdin(ctx);
  if (first.rfind("-", 0) == 0 || argc > 2) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    Json args = Json::object();
    if (argc > 1) {
      try {
        args = parse_input_json(argv[1]);
      } catch (const InvalidJson& e) {
        std::cerr << "invalid JSON arguments: " << e.what() << '\n';
        return 1;
      }
    }
    // A task's reports go to standard error as they come, one JSON line each; standard
    // output keeps the result alone.
    const Json result = call(ctx, first, std::move(args), [](Json report) {
      std::cerr << dump(report) << '\n' << std::flush;
    });
    std::cout << dump(result) << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvra
