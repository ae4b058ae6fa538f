/*
 * Translates between an agent's own event JSON and the small messages exchanged with the app. On
 * the way out, event_message picks a few string fields from the description, shortens them and
 * renames them to one set of keys, whichever agent sent them. On the way back, answer_output turns
 * the app's decision into the JSON the agent reads, and only where awaits_answer holds. No state
 * is kept between calls.
 */
#include "agent_hook/hook_event.h"

namespace kelvra::agent_hook {
namespace {

// `text` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[limit] exists here because the text is longer than the limit. With a limit of 4000 and a
  // three-byte character at 3999 to 4001, byte 4000 is a continuation byte, so the cut moves back
  // to 3999.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void copy_string(const Json& from, const char* key, Json& to, const char* as) {
  // A key that is missing or not a string leaves the field out of the message, with no null in its
  // place.
  const auto it = from.find(key);
  if (it != from.end() && it->is_string()) to[as] = cut(it->get<std::string>(), kMaxFieldBytes);
}

}  // namespace

Json event_message(const std::string& secret, const std::string& agent, const std::string& event,
                   const std::string& description) {
  Json message = {{"secret", secret}, {"agent", agent}, {"event", event}};
  // With exceptions off, bad JSON gives a discarded value, which is no object.
  const Json d = Json::parse(description, nullptr, false);
  if (!d.is_object()) return message;
  if (agent == "codex") {
    // notify: {"type": "agent-turn-complete", "thread-id", "turn-id", "input-messages", ...}
    copy_string(d, "type", message, "kind");
    copy_string(d, "thread-id", message, "sessionId");
    const auto inputs = d.find("input-messages");
    // Only the last input is sent, and only if it is a string.
    if (inputs != d.end() && inputs->is_array() && !inputs->empty() && inputs->back().is_string()) {
      message["prompt"] = cut(inputs->back().get<std::string>(), kMaxFieldBytes);
    }
    return message;
  }
  copy_string(d, "session_id", message, "sessionId");
  copy_string(d, "prompt", message, "prompt");
  copy_string(d, "message", message, "message");
  copy_string(d, "tool_name", message, "tool");
  copy_string(d, "notification_type", message, "kind");
  copy_string(d, "reason", message, "reason");
  return message;
}

bool awaits_answer(const std::string& agent, const std::string& event) {
  return agent == "claude" && event == "PermissionRequest";
}

std::string answer_output(const std::string& agent, const std::string& event,
                          const std::string& decision) {
  if (!awaits_answer(agent, event) || (decision != "allow" && decision != "deny")) return {};
  Json out = {
      {"hookSpecificOutput", {{"hookEventName", event}, {"decision", {{"behavior", decision}}}}}};
  if (decision == "deny")
    out["hookSpecificOutput"]["decision"]["message"] = "Denied from the desktop";
  return out.dump();
}

}  // namespace kelvra::agent_hook
