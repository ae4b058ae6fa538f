#pragma once
// The channel that carries agents' own events (a prompt sent, a tool run, a permission
// question, the end of a turn) from the hooks in the app's terminals to the app.
//
// A Unix socket in a folder of the user's runtime directory, private to the user (0700), one
// per app process: a hook connects, sends one line of JSON and, for a permission question
// the user may answer from the desktop, waits on the same connection for the answer. A peer
// is heard only when its uid is the user's (SO_PEERCRED) and the line carries the secret of
// one of this app's terminals, which only that terminal's environment holds; the secret also
// says which terminal the event is from. Beside the socket, the launchers' folder holds a
// link named after each agent program to the hook executable, first on the terminals' PATH.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "pty/pty_command.h"

namespace kelvra {

class AgentEvents {
 public:
  // Called on the channel's thread with {id: the terminal's session id, agent, event, and
  // the fields the hook forwarded; requestId when the hook waits for an answer}.
  using Listener = std::function<void(Json event)>;

  // Listens in `folder` (made private to the user; "events.sock" inside) and links each of
  // `agent_programs` in folder/launchers to `hook_program`. nullptr, with the reason on
  // standard error, when the socket cannot be made; launchers are left out when
  // `hook_program` is not an executable file.
  static std::unique_ptr<AgentEvents> start(const std::string& folder,
                                            const std::string& hook_program,
                                            const std::vector<std::string>& agent_programs);
  // The folder for this process under the user's runtime directory.
  static std::string default_folder();
  ~AgentEvents();
  AgentEvents(const AgentEvents&) = delete;
  AgentEvents& operator=(const AgentEvents&) = delete;

  // The environment that connects terminal session `id` to the channel: its secret, the
  // socket, the launchers first on PATH (kept first by the shell's prompt hook, as login
  // profiles reset PATH).
  SessionEnv environment_for(std::uint64_t id);
  void set_listener(Listener listener);
  // Sends `decision` ("allow", "deny", or "" for none) to the hook waiting under
  // `request_id`; false when it no longer waits.
  bool answer(std::uint64_t request_id, const std::string& decision);
  // The user typed into terminal `id`: a question answered in the terminal itself. Every hook
  // of that terminal that waits for an answer is let go without one (the agent waits for
  // its hooks before it goes on).
  void input(std::uint64_t id);
  const std::string& socket_path() const;
  const std::string& launchers() const;

  struct Impl;

 private:
  explicit AgentEvents(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvra
