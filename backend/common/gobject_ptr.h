#pragma once
// Owning handles for GLib/GObject references and for the heap records handed to GLib
// callbacks. A handle releases its reference exactly once when it goes out of scope;
// a record passed to GLib with its destroy notification is freed by GLib exactly once,
// whether or not the callback ever runs.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace kelvra {

// Calls `Release` on a non-null pointer: the deleter of every handle below.
template <auto Release>
struct GRelease {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) Release(p);
  }
};

// One reference to a GObject (or a type derived from it).
template <class T>
using GObjectPtr = std::unique_ptr<T, GRelease<g_object_unref>>;

using GBytesPtr = std::unique_ptr<GBytes, GRelease<g_bytes_unref>>;
using GErrorPtr = std::unique_ptr<GError, GRelease<g_error_free>>;
using GCharPtr = std::unique_ptr<char, GRelease<g_free>>;

// Takes over a reference the caller already owns (a *_new or transfer-full result).
template <class T>
GObjectPtr<T> adopt_ref(T* p) {
  return GObjectPtr<T>(p);
}

// Takes a new reference of its own to `p` (transfer-none results, borrowed arguments).
template <class T>
GObjectPtr<T> share_ref(T* p) {
  if (p != nullptr) g_object_ref(p);
  return GObjectPtr<T>(p);
}

// GLib callback records: `release_record<T>` is the destroy notification that deletes a
// record created with `hand_to_glib`.
template <class T>
void release_record(gpointer data) {
  delete static_cast<T*>(data);
}

template <class T>
gpointer hand_to_glib(std::unique_ptr<T> record) {
  return record.release();
}

// Runs `fn` once on the default main context (the UI thread), always later, never on the
// calling thread: g_main_context_invoke would run it at once on whichever thread can take
// the context, which after the main loop has ended is any worker. Callable from any
// thread; `fn` may be move-only. If the main loop never gets to it, `fn` is still
// destroyed when GLib drops the source.
template <class F>
void run_on_ui_thread(F fn) {
  auto record = std::make_unique<F>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<F*>(data))();
        return G_SOURCE_REMOVE;
      },
      hand_to_glib(std::move(record)), release_record<F>);
}

// Connects a C++ callable to a GObject signal; the callable lives as long as the
// connection. `Signature` is the handler's C signature, e.g.
// connect_signal<void(GtkWidget*)>(widget, "destroy", [this](GtkWidget*) { ... }).
template <class Signature>
struct SignalTrampoline;

template <class R, class... A>
struct SignalTrampoline<R(A...)> {
  template <class F>
  static gulong connect(gpointer instance, const char* signal, F fn) {
    auto record = std::make_unique<F>(std::move(fn));
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(+[](A... args, gpointer data) -> R {
          return (*static_cast<F*>(data))(args...);
        }),
        hand_to_glib(std::move(record)), [](gpointer data, GClosure*) { release_record<F>(data); },
        GConnectFlags{});
  }
};

template <class Signature, class F>
gulong connect_signal(gpointer instance, const char* signal, F fn) {
  return SignalTrampoline<Signature>::connect(instance, signal, std::move(fn));
}

}  // namespace kelvra
