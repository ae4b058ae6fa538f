// The command bridge of one webview: the page posts {cmd, args} to the "kelvra" message
// handler and gets a Promise. UI commands run here on the main thread in arrival order;
// worker commands run on the pool and answer from the main thread when done. Only pages of
// the app's own origin may call.
#include <jsc/jsc.h>

#include <string>

#include "app/shell/gtk_shell.h"
#include "common/text.h"

namespace kelvra {
namespace {

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  bool ok = false;
  bool verbatim = false;  // `text` is a string result itself, not JSON
  std::string text;       // JSON result, string result or error text
};

// A result is answered as its JSON text, which the page parses; a string result (terminal
// output, documents) is answered as a one-element array holding the string itself, which
// spares escaping megabytes of control characters on one side and parsing them on the other.
void send_reply(PendingReply* p) {
  if (p->ok && p->verbatim) {
    GBytes* bytes = g_bytes_new(p->text.data(), p->text.size());
    JSCValue* item = jsc_value_new_string_from_bytes(p->js, bytes);
    g_bytes_unref(bytes);
    JSCValue* value = jsc_value_new_array(p->js, JSC_TYPE_VALUE, item, G_TYPE_NONE);
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
    g_object_unref(item);
  } else if (p->ok) {
    JSCValue* value = jsc_value_new_string(p->js, p->text.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(p->reply, p->text.c_str());
  }
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->js);
  delete p;
}

void execute(PendingReply* p, const CommandSpec& spec, const CommandContext& ctx, Json args) {
  try {
    Json result = run_command(spec, ctx, std::move(args));
    if (result.is_string()) {
      // The string keeps its length (NUL characters included) and is always valid UTF-8.
      p->text = std::move(result.get_ref<std::string&>());
      if (!is_valid_utf8(p->text)) p->text = utf8_lossy(p->text);
      p->verbatim = true;
    } else {
      p->text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    p->ok = true;
  } catch (const std::exception& e) {
    p->text = e.what();
    p->ok = false;
  }
}

void reject(WebKitScriptMessageReply* reply, const std::string& text) {
  webkit_script_message_reply_return_error_message(reply, text.c_str());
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
  JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
  JSCValue* args = jsc_value_object_get_property(message, "args");
  std::string name;
  if (jsc_value_is_string(cmd)) {
    char* s = jsc_value_to_string(cmd);
    name = s;
    g_free(s);
  }
  Json arg_json = Json::object();
  if (!jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
    char* text = jsc_value_to_json(args, 0);
    if (text != nullptr) {
      arg_json = Json::parse(text, nullptr, false);
      g_free(text);
    }
  }
  g_object_unref(cmd);
  g_object_unref(args);

  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) {
    reject(reply, "Unknown command: " + name);
    return TRUE;
  }
  if (arg_json.is_discarded()) {
    reject(reply, "invalid arguments for command " + name);
    return TRUE;
  }
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                                   false,
                                   false,
                                   {}};
  GtkShell* shell = view->shell;
  const std::uint64_t origin = view->origin;
  if (spec->thread == CommandThread::UI) {
    CommandContext ctx{shell->state(), origin, shell};
    execute(pending, *spec, ctx, std::move(arg_json));
    send_reply(pending);
    return TRUE;
  }
  shell->pool().submit([pending, spec, shell, origin, args = std::move(arg_json)]() mutable {
    CommandContext ctx{shell->state(), origin, shell};
    execute(pending, *spec, ctx, std::move(args));
    g_main_context_invoke(
        nullptr,
        [](gpointer d) -> gboolean {
          send_reply(static_cast<PendingReply*>(d));
          return G_SOURCE_REMOVE;
        },
        pending);
  });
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
