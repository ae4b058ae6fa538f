// The command bridge of one webview: the page posts {cmd, args} to the "kelvra" message
// handler and gets a Promise. UI commands run here on the main thread in arrival order;
// UI commands that answer later (a dialog) start here and answer from the main loop;
// worker commands run on the pool and answer from the main thread when done. Only pages of
// the app's own origin may call.
#include <jsc/jsc.h>

#include <memory>
#include <string>

#include "app/shell/gtk_shell.h"
#include "app/shell/ui_thread.h"
#include "common/gobject_ptr.h"
#include "common/text.h"

namespace kelvra {
namespace {

using ReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, GRelease<webkit_script_message_reply_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, GRelease<webkit_user_script_unref>>;

// A command's outcome as the page receives it.
struct Outcome {
  bool ok = false;
  bool verbatim = false;  // `text` is a string result itself, not JSON
  std::string text;       // JSON result, string result or error text
};

Outcome success(Json result) {
  Outcome o{true, false, {}};
  if (result.is_string()) {
    // The string keeps its length (NUL characters included) and is always valid UTF-8.
    o.text = std::move(result.get_ref<std::string&>());
    if (!is_valid_utf8(o.text)) o.text = utf8_lossy(o.text);
    o.verbatim = true;
  } else {
    o.text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return o;
}

Outcome failure(std::string text) {
  return {false, false, std::move(text)};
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
  // (terminal output, documents) is answered as a one-element array holding the string
  // itself, which spares escaping megabytes of control characters on one side and parsing
  // them on the other.
  void answer(const Outcome& o) {
    require_ui_thread("PendingCall::answer");
    if (!reply_) return;
    if (o.ok && o.verbatim) {
      GBytesPtr bytes(g_bytes_new(o.text.data(), o.text.size()));
      auto item = adopt_ref(jsc_value_new_string_from_bytes(js_.get(), bytes.get()));
      auto value =
          adopt_ref(jsc_value_new_array(js_.get(), JSC_TYPE_VALUE, item.get(), G_TYPE_NONE));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    } else if (o.ok) {
      auto value = adopt_ref(jsc_value_new_string(js_.get(), o.text.c_str()));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_.get(), o.text.c_str());
    }
    reply_.reset();
    js_.reset();
  }

 private:
  ReplyPtr reply_;
  GObjectPtr<JSCContext> js_;
};

Outcome execute(const CommandSpec& spec, const CommandContext& ctx, const Json& args) {
  try {
    return success(run_command(spec, ctx, args));
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

void reject(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
}

std::string string_property(JSCValue* object, const char* name) {
  auto value = adopt_ref(jsc_value_object_get_property(object, name));
  if (!jsc_value_is_string(value.get())) return {};
  return GCharPtr(jsc_value_to_string(value.get())).get();
}

// The call's arguments: a JSON object, null for none, or discarded when unreadable.
Json json_property(JSCValue* object, const char* name) {
  auto value = adopt_ref(jsc_value_object_get_property(object, name));
  if (jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get())) return Json::object();
  GCharPtr text(jsc_value_to_json(value.get(), 0));
  if (!text) return Json::object();
  return Json::parse(text.get(), nullptr, false);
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
  const std::string name = string_property(message, "cmd");
  Json args = json_property(message, "args");
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) {
    reject(reply, "Unknown command: " + name);
    return TRUE;
  }
  if (args.is_discarded()) {
    reject(reply, "invalid arguments for command " + name);
    return TRUE;
  }
  auto call = std::make_shared<PendingCall>(reply, jsc_value_get_context(message));
  GtkShell* shell = &window->shell();
  const std::uint64_t origin = window->origin();
  switch (spec->thread) {
    case CommandThread::UI: {
      CommandContext ctx{shell->state(), origin, shell};
      call->answer(execute(*spec, ctx, args));
      break;
    }
    case CommandThread::UILater: {
      CommandContext ctx{shell->state(), origin, shell};
      ctx.answer = [call](Json result) { call->answer(success(std::move(result))); };
      const Outcome started = execute(*spec, ctx, args);
      if (!started.ok) call->answer(started);
      break;
    }
    case CommandThread::Worker:
      shell->pool().submit([call, spec, shell, origin, args = std::move(args)]() mutable {
        CommandContext ctx{shell->state(), origin, shell};
        run_on_ui_thread([call = std::move(call), outcome = execute(*spec, ctx, args)] {
          call->answer(outcome);
        });
      });
      break;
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
