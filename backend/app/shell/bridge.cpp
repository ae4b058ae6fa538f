// The command bridge of one webview: the page posts {cmd, args} to the "kelvra" message
// handler and gets a Promise. UI commands run here on the main thread in arrival order;
// UI commands that answer later (a dialog) start here and answer from the main loop;
// worker commands run on the pool and answer from the main thread when done. Task commands
// run on a thread of their own (TaskRunner): a call that carries a task id ({cmd, args,
// task}) receives each progress report as the event "task-progress" {task, progress} on its
// own page, before its answer, and the page cancels it by posting {cancel: task}. Only pages
// of the app's own origin may call.
#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/json_input.h"
#include "app/shell/gtk_shell.h"
#include "app/shell/ui_thread.h"
#include "app/task_runner.h"
#include "common/gobject_ptr.h"
#include "common/text.h"

namespace kelvra {
namespace {

using ReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, GRelease<webkit_script_message_reply_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, GRelease<webkit_user_script_unref>>;

// A command's outcome as the page receives it.
struct Outcome {
  enum class Form {
    Json,     // `text` is the result's JSON text
    String,   // `text` is a string result itself
    Strings,  // `fields` are the keys and values of a record of strings (and numbers)
  };
  // One value of such a record: a string, or a number.
  struct Field {
    std::string key;
    std::string text;
    std::optional<double> number;
  };
  bool ok = false;
  Form form = Form::Json;
  std::string text;  // JSON result, string result or error text
  std::vector<Field> fields;
};

// A record of strings, and numbers beside them (a piece of terminal output with its number).
bool is_record_of_strings(const Json& result) {
  if (!result.is_object() || result.empty()) return false;
  bool strings = false;
  for (const auto& [key, value] : result.items()) {
    if (value.is_string()) {
      strings = true;
    } else if (!value.is_number()) {
      return false;
    }
  }
  return strings;
}

Outcome success(Json result) {
  Outcome o{true, Outcome::Form::Json, {}, {}};
  if (result.is_string()) {
    o.text = utf8_lossy(std::move(result.get_ref<std::string&>()));
    o.form = Outcome::Form::String;
  } else if (is_record_of_strings(result)) {
    for (auto& [key, value] : result.items()) {
      if (value.is_number()) {
        o.fields.push_back({key, {}, value.get<double>()});
      } else {
        o.fields.push_back({key, utf8_lossy(std::move(value.get_ref<std::string&>())), {}});
      }
    }
    o.form = Outcome::Form::Strings;
  } else {
    o.text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return o;
}

Outcome failure(std::string text) {
  return {false, Outcome::Form::Json, std::move(text), {}};
}

// The page's pending call: answered exactly once, on the UI thread. A call dropped
// unanswered on the UI thread (its command never finished) rejects.
class PendingCall {
 public:
  PendingCall(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(share_ref(js)) {}
  ~PendingCall() {
    if (reply_ && on_ui_thread()) answer(failure("the command ended without an answer"));
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  // A result is answered as its JSON text, which the page parses; a string result
  // (documents) is answered as a one-element array holding the string itself, and a record
  // of strings and numbers (a file's two texts, a piece of terminal output with its number)
  // as an array of its keys and values in turn, which spares escaping megabytes of text on one side
  // and parsing them on the other.
  void answer(const Outcome& o) {
    require_ui_thread("PendingCall::answer");
    if (!reply_) return;
    if (!o.ok) {
      webkit_script_message_reply_return_error_message(reply_.get(), o.text.c_str());
    } else if (o.form == Outcome::Form::String) {
      auto item = js_string(o.text);
      auto value =
          adopt_ref(jsc_value_new_array(js_.get(), JSC_TYPE_VALUE, item.get(), G_TYPE_NONE));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    } else if (o.form == Outcome::Form::Strings) {
      // Keys and values alternate in an array: an object's keys would not keep their order
      // on the way to the page.
      std::vector<GObjectPtr<JSCValue>> items;
      std::unique_ptr<GPtrArray, GRelease<g_ptr_array_unref>> array(g_ptr_array_new());
      for (const auto& field : o.fields) {
        items.push_back(js_string(field.key));
        g_ptr_array_add(array.get(), items.back().get());
        items.push_back(field.number ? adopt_ref(jsc_value_new_number(js_.get(), *field.number))
                                     : js_string(field.text));
        g_ptr_array_add(array.get(), items.back().get());
      }
      auto value = adopt_ref(jsc_value_new_array_from_garray(js_.get(), array.get()));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    } else {
      auto value = adopt_ref(jsc_value_new_string(js_.get(), o.text.c_str()));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    }
    reply_.reset();
    js_.reset();
  }

 private:
  // A page string of UTF-8 text of any length, NUL characters included.
  GObjectPtr<JSCValue> js_string(const std::string& text) const {
    GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    return adopt_ref(jsc_value_new_string_from_bytes(js_.get(), bytes.get()));
  }

  ReplyPtr reply_;
  GObjectPtr<JSCContext> js_;
};

Outcome execute(const CommandSpec& spec, const CommandContext& ctx, Json args,
                const TaskControl* task = nullptr) {
  try {
    return success(run_command(spec, ctx, std::move(args), task));
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

// A running task call. Lives on the UI thread; the task's thread only posts to it.
class TaskCall {
 public:
  TaskCall(std::shared_ptr<PendingCall> call, WebKitWebView* webview, std::string task_id)
      : call_(std::move(call)), id_(std::move(task_id)) {
    g_weak_ref_init(&view_, webview);
  }
  ~TaskCall() { g_weak_ref_clear(&view_); }
  TaskCall(const TaskCall&) = delete;
  TaskCall& operator=(const TaskCall&) = delete;

  // Sends one progress report to the calling page as "task-progress" {task, progress}.
  static void deliver(const std::shared_ptr<TaskCall>& self, const Json& progress) {
    if (self->id_.empty()) return;  // the page asked for no progress
    GObjectPtr<WebKitWebView> webview(static_cast<WebKitWebView*>(g_weak_ref_get(&self->view_)));
    if (!webview || !is_app_uri(webkit_web_view_get_uri(webview.get()))) return;
    const Json event = {{"task", self->id_}, {"progress", progress}};
    const std::string script = "window.__KELVRA__&&window.__KELVRA__.emit(\"task-progress\"," +
                               event.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    ++self->events_in_flight_;
    webkit_web_view_evaluate_javascript(
        webview.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::shared_ptr<TaskCall>> held(
              static_cast<std::shared_ptr<TaskCall>*>(data));
          GError* raw_error = nullptr;
          GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
              WEBKIT_WEB_VIEW(source), result, &raw_error));
          GErrorPtr error(raw_error);
          --(*held)->events_in_flight_;
          (*held)->answer_when_ready();
        },
        new std::shared_ptr<TaskCall>(self));
  }

  // The task has returned with `outcome`.
  void finish(Outcome outcome) {
    outcome_ = std::move(outcome);
    answer_when_ready();
  }

 private:
  // Answers once the task has returned and the page has run every progress event sent
  // before, so that no report arrives after the answer.
  void answer_when_ready() {
    if (!call_ || !outcome_ || events_in_flight_ > 0) return;
    call_->answer(*outcome_);
    call_.reset();
  }

  std::shared_ptr<PendingCall> call_;
  GWeakRef view_;   // the calling webview, for its progress events
  std::string id_;  // the page's name for the task; "" when it asked for no progress
  int events_in_flight_ = 0;
  std::optional<Outcome> outcome_;  // once the task has returned
};

void reject(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

// The property's text whole, NUL characters included (a name cut short at a NUL would
// name another command); "" when it is not a string.
std::string string_property(JSCValue* object, const char* name) {
  auto value = adopt_ref(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(value.get())) return {};
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

// The call's arguments as JSON: an empty object when there are none; nothing (and `error`
// set) when they cannot be read, nest too deeply or do not parse.
std::optional<Json> read_args(JSCValue* message, const std::string& name, std::string& error) {
  auto value = adopt_ref(jsc_value_object_get_property(message, "args"));
  if (jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get())) return Json::object();
  GCharPtr text(jsc_value_to_json(value.get(), 0));
  if (!text) {
    error = "invalid arguments for command " + name;
    return std::nullopt;
  }
  try {
    return parse_input_json(text.get());
  } catch (const InvalidJson& e) {
    error = "invalid arguments for command " + name + ": " + e.what();
    return std::nullopt;
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* window = static_cast<AppWindow*>(data);
  if (!is_app_uri(webkit_web_view_get_uri(window->webview()))) {
    reject(reply, "Commands are only accepted from the application's own pages");
    return TRUE;
  }
  if (!jsc_value_is_object(message)) {
    reject(reply, "invalid bridge message");
    return TRUE;
  }
  GtkShell* shell = &window->shell();
  const std::uint64_t origin = window->origin();
  TaskRunner* tasks = shell->state().tasks;

  // {cancel: id}: stops this page's task `id`; answers whether one was running.
  if (const std::string cancel = string_property(message, "cancel"); !cancel.empty()) {
    const bool found = tasks != nullptr && tasks->cancel(origin, cancel);
    auto value =
        adopt_ref(jsc_value_new_string(jsc_value_get_context(message), found ? "true" : "false"));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
  }

  const std::string name = string_property(message, "cmd");
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) {
    reject(reply, "Unknown command: " + text_excerpt(name));
    return TRUE;
  }
  std::string error;
  std::optional<Json> args = read_args(message, name, error);
  if (!args) {
    reject(reply, error);
    return TRUE;
  }
  auto call = std::make_shared<PendingCall>(reply, jsc_value_get_context(message));
  switch (spec->thread) {
    case CommandThread::UI: {
      CommandContext ctx{shell->state(), origin, shell};
      call->answer(execute(*spec, ctx, std::move(*args)));
      break;
    }
    case CommandThread::UILater: {
      CommandContext ctx{shell->state(), origin, shell};
      ctx.answer = [call](Json result) { call->answer(success(std::move(result))); };
      const Outcome started = execute(*spec, ctx, std::move(*args));
      if (!started.ok) call->answer(started);
      break;
    }
    case CommandThread::Worker:
    case CommandThread::Probe:
      (spec->thread == CommandThread::Probe ? shell->probes() : shell->pool())
          .submit([call, spec, shell, origin, args = std::move(*args)]() mutable {
            CommandContext ctx{shell->state(), origin, shell};
            // The call (and its page objects) travels to the UI thread and is released there.
            run_on_ui_thread(
                [call = std::move(call), outcome = execute(*spec, ctx, std::move(args))] {
                  call->answer(outcome);
                });
          });
      break;
    case CommandThread::Queued: {
      if (tasks == nullptr) {
        call->answer(failure("Tasks cannot run here"));
        break;
      }
      // A thread of its own (the task runner's, without an id the page could name), so that
      // waiting for the repository holds no worker; the page going away ends the wait.
      try {
        tasks->start(origin, "",
                     [call, spec, shell, origin,
                      args = std::move(*args)](std::shared_ptr<CancelToken> token) mutable {
                       Outcome outcome;
                       {
                         const TaskControl control({}, std::move(token));
                         CommandContext ctx{shell->state(), origin, shell};
                         outcome = execute(*spec, ctx, std::move(args), &control);
                       }
                       // The call travels to the UI thread and is released there.
                       run_on_ui_thread([call = std::move(call), outcome = std::move(outcome)] {
                         call->answer(outcome);
                       });
                     });
      } catch (const std::exception& e) {
        call->answer(failure(e.what()));
      }
      break;
    }
    case CommandThread::Task: {
      if (tasks == nullptr) {
        call->answer(failure("Tasks cannot run here"));
        break;
      }
      auto task = std::make_shared<TaskCall>(std::move(call), window->webview(),
                                             string_property(message, "task"));
      try {
        tasks->start(
            origin, string_property(message, "task"),
            [task, spec, shell, origin,
             args = std::move(*args)](std::shared_ptr<CancelToken> token) mutable {
              // The call is released on the UI thread only: this thread hands its
              // reference over with the answer, and reports hold it only on their
              // way there.
              Outcome outcome;
              {
                const std::weak_ptr<TaskCall> weak = task;
                const TaskControl control(
                    [weak](Json progress) {
                      if (auto t = weak.lock()) {
                        run_on_ui_thread([t = std::move(t), progress = std::move(progress)] {
                          TaskCall::deliver(t, progress);
                        });
                      }
                    },
                    std::move(token));
                CommandContext ctx{shell->state(), origin, shell};
                outcome = execute(*spec, ctx, std::move(args), &control);
              }
              run_on_ui_thread([task = std::move(task), outcome = std::move(outcome)] {
                task->finish(outcome);
              });
            });
      } catch (const std::exception& e) {
        task->finish(failure(e.what()));
      }
      break;
    }
  }
  return TRUE;
}

}  // namespace

gulong connect_bridge(WebKitUserContentManager* manager, AppWindow* window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kelvra",
                                                                         nullptr);
  const gulong handler = g_signal_connect(manager, "script-message-with-reply-received::kelvra",
                                          G_CALLBACK(on_message), window);
  // The event side of the bridge: the backend calls window.__KELVRA__.emit(name, payload).
  static const char kBootstrap[] =
      "(() => { if (window.__KELVRA__) return;"
      " const listeners = new Map();"
      " Object.defineProperty(window, '__KELVRA__', { value: Object.freeze({ listeners,"
      " emit(event, payload) { const set = listeners.get(event); if (!set) return;"
      " for (const fn of [...set]) { try { fn(payload); } catch (e) { console.error(e); } } }"
      " }) }); })();";
  const char* allow[] = {"kelvra://app/*", nullptr};
  UserScriptPtr script(webkit_user_script_new(kBootstrap, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow,
                                              nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
  return handler;
}

}  // namespace kelvra
