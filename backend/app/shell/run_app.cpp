#include "app/shell/run_app.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agents/agent_catalog.h"
#include "agents/agent_events.h"
#include "app/shell/app_context.h"
#include "app/shell/gtk_shell.h"
#include "app/shell/ui_thread.h"
#include "app/task_runner.h"
#include "app/termination.h"
#include "git/git_repo.h"
#include "platform/compositing.h"
#include "pty/pty_state.h"

namespace kelvra {
namespace {

constexpr int kStartupFailure = 101;

// The channel for agents' own events, with a launcher per agent of the catalog; nothing when
// KELVRA_AGENT_HOOKS is "off" (the agents' screens alone then tell their state).
std::unique_ptr<AgentEvents> start_agent_events() {
  if (const char* hooks = g_getenv("KELVRA_AGENT_HOOKS");
      hooks != nullptr && std::strcmp(hooks, "off") == 0) {
    return nullptr;
  }
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return nullptr;
  std::vector<std::string> programs;
  for (const std::string& id : detect_all_order()) {
    if (auto program = agent_executable(id)) programs.push_back(*program);
  }
  return AgentEvents::start(AgentEvents::default_folder(),
                            (exe.parent_path() / "kelvra-agent-hook").string(), programs);
}

struct ContextJob {
  bool ok = false;
  std::string error;
  AppContext context;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = build_app_context();
    job->ok = true;
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

// Builds the application context on its own thread with an 8 MiB stack and waits for it.
bool build_context_on_big_stack(std::string& error) {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    error = std::string("failed to spawn the context thread: ") + std::strerror(rc);
    return false;
  }
  pthread_join(thread, nullptr);
  if (!job.ok) {
    error = "failed to build the application context: " + job.error;
    return false;
  }
  set_app_context(std::move(job.context));
  return true;
}

}  // namespace

int run_gtk_app(int argc, char** argv) {
  mark_ui_thread();
  ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  if (const char* v = g_getenv("KELVRA_DISABLE_PET_WINDOW"); v && std::strcmp(v, "1") == 0) {
    options.failing_window = "pet";
  }
  // Data folders of the web engine (local storage) follow the program name.
  g_set_prgname("com.kelvraworkspace.app");
  g_set_application_name("Kelvra Workspace");

  // The windows' compositing depends on the graphics probe (an OpenGL context made and
  // thrown away); it runs beside the context build and the toolkit's start instead of
  // before the first window.
  std::thread probe([] { compositing(); });

  std::string error;
  if (!build_context_on_big_stack(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    probe.join();
    return kStartupFailure;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "failed to start the event loop: cannot open display '%s'\n",
                 g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "");
    probe.join();
    return kStartupFailure;
  }

  const QuitLoopOnSignal end_on_signal(gtk_main_quit);  // declared first: it goes last
  PtyState pty;
  GitRepoQueue git_repos;  // before the tasks: their threads end first
  TaskRunner tasks;
  AppState state{&pty, &tasks, &git_repos};
  // Agents started in the terminals report their own events through hooks (the hook
  // program is installed beside this executable).
  const std::unique_ptr<AgentEvents> agent_events = start_agent_events();
  if (agent_events) {
    state.agent_events = agent_events.get();
    pty.set_session_env(
        [events = agent_events.get()](std::uint64_t id) { return events->environment_for(id); });
  }
  probe.join();  // the first window needs its answer
  {
    GtkShell shell(options, state);
    shell.start();
    gtk_main();
    // The terminals and all they started end first, whatever happens while the windows
    // are taken down; running tasks (installs) end before the shell they report to.
    pty.close_all();
    tasks.cancel_all_and_wait();
  }
  pty.set_session_env(nullptr);
  return 0;
}

}  // namespace kelvra
