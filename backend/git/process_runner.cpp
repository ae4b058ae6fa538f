#include "git/process_runner.h"

#include <gio/gio.h>

#include <cerrno>
#include <memory>

#include "common/errors.h"

namespace kelvra {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "Unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

std::string bytes_to_string(GBytes* bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data != nullptr ? data : "", size);
}

// Starts argv[0] (searched in PATH) with a closed standard input and both outputs piped,
// then collects everything it writes until it exits. g_subprocess_communicate runs its own
// main context on the calling thread, so concurrent calls do not share anything.
CapturedOutput run_process(const std::vector<std::string>& argv, const std::string* cwd) {
  // A C string ends at the first NUL, so such a value would silently become a different
  // argument; refuse it instead.
  for (const auto& a : argv) {
    if (a.find('\0') != std::string::npos) throw_os_error(EINVAL);
  }
  if (cwd != nullptr && cwd->find('\0') != std::string::npos) throw_os_error(EINVAL);

  std::unique_ptr<GSubprocessLauncher, GObjectUnref> launcher(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  if (cwd != nullptr) g_subprocess_launcher_set_cwd(launcher.get(), cwd->c_str());

  std::vector<const gchar*> cargv;
  cargv.reserve(argv.size() + 1);
  for (const auto& a : argv) cargv.push_back(a.c_str());
  cargv.push_back(nullptr);

  GError* error = nullptr;
  std::unique_ptr<GSubprocess, GObjectUnref> proc(
      g_subprocess_launcher_spawnv(launcher.get(), cargv.data(), &error));
  if (!proc) throw CommandError(take_message(error));

  // An empty input buffer: the child's standard input is closed at once, so it reads EOF.
  BytesPtr empty(g_bytes_new(nullptr, 0));
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  const gboolean ok =
      g_subprocess_communicate(proc.get(), empty.get(), nullptr, &out, &err, &error);
  BytesPtr out_holder(out), err_holder(err);
  if (!ok) {
    // Only a failed pipe read gets here; make sure no child is left behind.
    const std::string text = take_message(error);
    g_subprocess_force_exit(proc.get());
    g_subprocess_wait(proc.get(), nullptr, nullptr);
    throw CommandError(text);
  }
  CapturedOutput result;
  result.wait_status = g_subprocess_get_status(proc.get());
  result.success = g_subprocess_get_successful(proc.get()) != FALSE;
  result.out = bytes_to_string(out);
  result.err = bytes_to_string(err);
  return result;
}

}  // namespace

CapturedOutput run_git_output(const std::string& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.emplace_back("git");
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, &cwd);
}

CapturedOutput hidden_command_output(const std::string& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, nullptr);
}

CapturedOutput hidden_shell_output(const std::string& script) {
  return run_process({"sh", "-lc", script}, nullptr);
}

}  // namespace kelvra
