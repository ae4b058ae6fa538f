// The command bridge of one webview: the page posts {cmd, args} to the "kelvra" message
// handler and gets a Promise. UI commands run here on the main thread in arrival order;
// worker commands run on the pool and answer from the main thread when done. Task commands
// run on a thread of their own (TaskRunner): a call that carries a task id ({cmd, args,
// task}) receives each progress report as the event "task-progress" {task, progress} on its
// own page, before its answer, and the page cancels it by posting {cancel: task}. Only pages
// of the app's own origin may call.
#include <jsc/jsc.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/json_input.h"
#include "app/shell/gtk_shell.h"
#include "app/task_runner.h"
#include "common/text.h"

namespace kelvra {
namespace {

// What a call answers, computed on whichever thread ran it.
struct Outcome {
  bool ok = false;
  bool verbatim = false;  // `text` is a string result itself, not JSON
  std::string text;       // JSON result, string result or error text
};

// The page's promise for one call: answered exactly once, on the UI thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // A result is answered as its JSON text, which the page parses; a string result (terminal
  // output, documents) is answered as a one-element array holding the string itself, which
  // spares escaping megabytes of control characters on one side and parsing them on the
  // other.
  void send(const Outcome& o) {
    if (o.ok && o.verbatim) {
      GBytes* bytes = g_bytes_new(o.text.data(), o.text.size());
      JSCValue* item = jsc_value_new_string_from_bytes(js_, bytes);
      g_bytes_unref(bytes);
      JSCValue* value = jsc_value_new_array(js_, JSC_TYPE_VALUE, item, G_TYPE_NONE);
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
      g_object_unref(item);
    } else if (o.ok) {
      JSCValue* value = jsc_value_new_string(js_, o.text.c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, o.text.c_str());
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
};

// Runs `fn` on the UI thread at its next turn. Never runs it at once, whichever thread
// calls and whether or not the main loop is running.
void post_to_ui(std::function<void()> fn) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Outcome execute(const CommandSpec& spec, const CommandContext& ctx, Json args,
                const TaskControl* task = nullptr) {
  Outcome o;
  try {
    Json result = run_command(spec, ctx, std::move(args), task);
    if (result.is_string()) {
      // The string keeps its length (NUL characters included) and is always valid UTF-8.
      o.text = std::move(result.get_ref<std::string&>());
      if (!is_valid_utf8(o.text)) o.text = utf8_lossy(o.text);
      o.verbatim = true;
    } else {
      o.text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    o.ok = true;
  } catch (const std::exception& e) {
    o.text = e.what();
  }
  return o;
}

// A running task call. Lives on the UI thread; the task's thread only posts to it.
struct TaskCall {
  std::unique_ptr<PendingReply> reply;
  GWeakRef view;   // the calling webview, for its progress events
  std::string id;  // the page's name for the task; "" when it asked for no progress
  int events_in_flight = 0;
  std::optional<Outcome> outcome;  // once the task has returned

  TaskCall(std::unique_ptr<PendingReply> r, WebKitWebView* webview, std::string task_id)
      : reply(std::move(r)), id(std::move(task_id)) {
    g_weak_ref_init(&view, webview);
  }
  ~TaskCall() { g_weak_ref_clear(&view); }
  TaskCall(const TaskCall&) = delete;
  TaskCall& operator=(const TaskCall&) = delete;

  // Answers once the task has returned and the page has run every progress event sent
  // before, so that no report arrives after the answer.
  void answer_when_ready() {
    if (!reply || !outcome || events_in_flight > 0) return;
    reply->send(*outcome);
    reply.reset();
  }
};

void deliver_progress(const std::shared_ptr<TaskCall>& call, const Json& progress) {
  if (call->id.empty()) return;
  auto* webview = static_cast<WebKitWebView*>(g_weak_ref_get(&call->view));
  if (webview == nullptr) return;
  if (is_app_uri(webkit_web_view_get_uri(webview))) {
    const Json event = {{"task", call->id}, {"progress", progress}};
    const std::string script = "window.__KELVRA__&&window.__KELVRA__.emit(\"task-progress\"," +
                               event.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    ++call->events_in_flight;
    webkit_web_view_evaluate_javascript(
        webview, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<TaskCall>> held(
              static_cast<std::shared_ptr<TaskCall>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value != nullptr) g_object_unref(value);
          if (error != nullptr) g_error_free(error);
          --(*held)->events_in_flight;
          (*held)->answer_when_ready();
        },
        new std::shared_ptr<TaskCall>(call));
  }
  g_object_unref(webview);
}

void reject(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// The string value of `property`, if `object` has one.
std::optional<std::string> string_property(JSCValue* object, const char* property) {
  JSCValue* v = jsc_value_object_get_property(object, property);
  std::optional<std::string> out;
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

// The call's arguments as JSON: an empty object when there are none; nothing (and
// `error` set) when they cannot be read.
std::optional<Json> read_args(JSCValue* message, const std::string& name, std::string& error) {
  JSCValue* args = jsc_value_object_get_property(message, "args");
  std::optional<Json> out = Json::object();
  if (!jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
    char* text = jsc_value_to_json(args, 0);
    if (text == nullptr) {
      error = "invalid arguments for command " + name;
      out.reset();
    } else {
      try {
        out = parse_input_json(text);
      } catch (const InvalidJson& e) {
        error = "invalid arguments for command " + name + ": " + e.what();
        out.reset();
      }
      g_free(text);
    }
  }
  g_object_unref(args);
  return out;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* view = static_cast<GtkShell::View*>(data);
  if (!is_app_uri(webkit_web_view_get_uri(view->webview))) {
    reject(reply, "Commands are only accepted from the application's own pages");
    return TRUE;
  }
  if (!jsc_value_is_object(message)) {
    reject(reply, "invalid bridge message");
    return TRUE;
  }
  GtkShell* shell = view->shell;
  const std::uint64_t origin = view->origin;
  TaskRunner* tasks = shell->state().tasks;

  // {cancel: id}: stop this page's task `id`; answers whether one was running.
  if (const auto cancel = string_property(message, "cancel")) {
    const bool found = tasks != nullptr && tasks->cancel(origin, *cancel);
    JSCValue* value =
        jsc_value_new_string(jsc_value_get_context(message), found ? "true" : "false");
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
  }

  const std::string name = string_property(message, "cmd").value_or("");
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) {
    reject(reply, "Unknown command: " + name);
    return TRUE;
  }
  std::string error;
  std::optional<Json> args = read_args(message, name, error);
  if (!args) {
    reject(reply, error);
    return TRUE;
  }
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(message));

  switch (spec->thread) {
    case CommandThread::UI: {
      CommandContext ctx{shell->state(), origin, shell};
      pending->send(execute(*spec, ctx, std::move(*args)));
      return TRUE;
    }
    case CommandThread::Worker: {
      shell->pool().submit([p = std::shared_ptr<PendingReply>(std::move(pending)), spec, shell,
                            origin, args = std::move(*args)]() mutable {
        CommandContext ctx{shell->state(), origin, shell};
        Outcome o = execute(*spec, ctx, std::move(args));
        // The reply (and its page objects) travels to the UI thread and is released there.
        post_to_ui([p = std::move(p), o = std::move(o)] { p->send(o); });
      });
      return TRUE;
    }
    case CommandThread::Task:
      break;
  }
  if (tasks == nullptr) {
    pending->send({false, false, "Tasks cannot run here"});
    return TRUE;
  }
  const std::string id = string_property(message, "task").value_or("");
  auto call = std::make_shared<TaskCall>(std::move(pending), view->webview, id);
  try {
    tasks->start(origin, id,
                 [call, spec, shell, origin,
                  args = std::move(*args)](std::shared_ptr<CancelToken> token) mutable {
                   // The call is released on the UI thread only: this thread hands its
                   // reference over with the answer, and reports hold it only on their
                   // way there.
                   Outcome o;
                   {
                     const std::weak_ptr<TaskCall> weak = call;
                     const TaskControl control(
                         [weak](Json progress) {
                           if (auto c = weak.lock()) {
                             post_to_ui([c = std::move(c), progress = std::move(progress)] {
                               deliver_progress(c, progress);
                             });
                           }
                         },
                         std::move(token));
                     CommandContext ctx{shell->state(), origin, shell};
                     o = execute(*spec, ctx, std::move(args), &control);
                   }
                   post_to_ui([call = std::move(call), o = std::move(o)] {
                     call->outcome = o;
                     call->answer_when_ready();
                   });
                 });
  } catch (const std::exception& e) {
    call->outcome = Outcome{false, false, e.what()};
    call->answer_when_ready();
  }
  return TRUE;
}

}  // namespace

void connect_bridge(WebKitUserContentManager* manager, GtkShell::View* view) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kelvra",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::kelvra", G_CALLBACK(on_message),
                   view);
  // The event side of the bridge: the backend calls window.__KELVRA__.emit(name, payload).
  static const char kBootstrap[] =
      "(() => { if (window.__KELVRA__) return;"
      " const listeners = new Map();"
      " Object.defineProperty(window, '__KELVRA__', { value: Object.freeze({ listeners,"
      " emit(event, payload) { const set = listeners.get(event); if (!set) return;"
      " for (const fn of [...set]) { try { fn(payload); } catch (e) { console.error(e); } } }"
      " }) }); })();";
  const char* allow[] = {"kelvra://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kBootstrap, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace kelvra
