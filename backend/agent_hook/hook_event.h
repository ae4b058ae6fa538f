#pragma once
// What a hook sends the app: one line of JSON naming the terminal's secret, the agent, the
// agent's event and the few fields of the agent's own description that the app uses (a
// prompt, a notification's text, a tool's name, the conversation's id). The rest (tool
// input, file contents, transcripts) never leaves the agent.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelvra::agent_hook {

using Json = nlohmann::ordered_json;

// The longest prompt or message text forwarded, in bytes (cut at a character boundary).
constexpr std::size_t kMaxFieldBytes = 4000;

// The message for `event` of `agent`, from the agent's JSON description `description`
// (Claude Code: its standard input; Codex: the notify argument). A description that is no
// JSON object still sends the bare event.
Json event_message(const std::string& secret, const std::string& agent, const std::string& event,
                   const std::string& description);

// Whether the hook waits for the app's answer to the event (a permission question the user
// may answer from the desktop).
bool awaits_answer(const std::string& agent, const std::string& event);

// What the hook prints for the agent when the app answered `decision` ("allow" or "deny");
// empty for no decision (the agent asks in the terminal as it always does).
std::string answer_output(const std::string& agent, const std::string& event,
                          const std::string& decision);

}  // namespace kelvra::agent_hook
