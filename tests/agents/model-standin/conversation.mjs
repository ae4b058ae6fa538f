// What the APIs' requests have in common for the stand-in: the user's prompt of the current
// response, how many tool calls of that response came before (which turn of the scenario is
// next), and the project folder the agent works in (for tools that want absolute paths).

/** Every string in a request body, depth first (system prompts, messages, tool results). */
export function stringsOf(value, out = []) {
  if (typeof value === 'string') out.push(value);
  else if (Array.isArray(value)) for (const v of value) stringsOf(v, out);
  else if (value && typeof value === 'object') for (const v of Object.values(value)) stringsOf(v, out);
  return out;
}

/** The folder the agent says it works in, from the context it sends with every request. */
export function workingFolder(body, fallback) {
  const text = stringsOf(body).join('\n');
  const patterns = [/Primary working directory: *(\S+)/, /<cwd>([^<]+)<\/cwd>/, /Working directory: *(\S+)/];
  for (const p of patterns) {
    const m = p.exec(text);
    if (m) return m[1].trim();
  }
  return fallback;
}

/** A text the agent wraps around the prompt (context, reminders), not typed by the user. */
export function isContextText(text) {
  const t = text.trimStart();
  return t.startsWith('<') || t.startsWith('# ') || t === '';
}

/**
 * The prompt and the turn for an Anthropic Messages request: the last user message that
 * holds typed text and no tool result opens the response; every assistant message after
 * it is one turn already taken.
 */
export function anthropicPosition(messages) {
  let turn = 0;
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i];
    if (m.role === 'assistant') {
      turn++;
      continue;
    }
    if (m.role !== 'user') continue;
    const blocks = typeof m.content === 'string' ? [{ type: 'text', text: m.content }] : m.content ?? [];
    if (blocks.some((b) => b.type === 'tool_result')) continue;
    const typed = blocks.filter((b) => b.type === 'text' && !isContextText(b.text));
    if (typed.length) return { prompt: typed.at(-1).text.trim(), turn };
  }
  return { prompt: '', turn };
}

/**
 * The prompt and the turn for an OpenAI Responses request: the last user message with
 * typed text opens the response; every function call after it is one turn already taken.
 */
export function responsesPosition(input) {
  let turn = 0;
  const items = Array.isArray(input) ? input : [{ type: 'message', role: 'user', content: String(input ?? '') }];
  for (let i = items.length - 1; i >= 0; i--) {
    const it = items[i];
    if (it.type === 'function_call' || it.type === 'custom_tool_call' || it.type === 'local_shell_call') {
      turn++;
      continue;
    }
    if (it.role !== 'user') continue;
    const parts = typeof it.content === 'string' ? [{ type: 'input_text', text: it.content }] : it.content ?? [];
    const typed = parts.filter((p) => typeof p.text === 'string' && !isContextText(p.text));
    if (typed.length) return { prompt: typed.at(-1).text.trim(), turn };
  }
  return { prompt: '', turn };
}
