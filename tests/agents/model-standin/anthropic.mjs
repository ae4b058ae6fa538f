// The Anthropic Messages API (`POST /v1/messages`) as Claude Code and OpenCode's Anthropic
// provider call it: streamed (SSE) or whole, with tool calls in each agent's own tools.
import { randomUUID } from 'node:crypto';
import { isAbsolute, join } from 'node:path';
import { anthropicPosition, workingFolder } from './conversation.mjs';
import { scenarioFor } from './scenarios.mjs';
import { eventStream, paceText } from './stream.mjs';

const id = (prefix) => `${prefix}_${randomUUID().replace(/-/g, '').slice(0, 24)}`;

/** The tool names and inputs of one agent: Claude Code's capitalised tools or OpenCode's. */
function toolUse(call, names, cwd) {
  const abs = (p) => (isAbsolute(p) ? p : join(cwd, p));
  const claude = names.has('Write');
  const k = claude ? { path: 'file_path', old: 'old_string', new: 'new_string' } : { path: 'filePath', old: 'oldString', new: 'newString' };
  const name = (n) => (claude ? n[0].toUpperCase() + n.slice(1) : n);
  switch (call.op) {
    case 'write':
      return { name: name('write'), input: { [k.path]: abs(call.path), content: call.content } };
    case 'read':
      return { name: name('read'), input: { [k.path]: abs(call.path) } };
    case 'edit':
      return { name: name('edit'), input: { [k.path]: abs(call.path), [k.old]: call.old, [k.new]: call.new } };
    case 'shell':
      return { name: name('bash'), input: { command: claude ? call.command : call.opencode, description: call.ask } };
  }
  throw new Error(`unknown tool ${call.op}`);
}

/**
 * Answers one request. A request without tools is a side request of the agent (a title for
 * the session, a summary): it gets a short answer at once. A request with tools is a turn
 * of the response the prompt picks. `log` receives what happened.
 */
export async function handleMessages(body, res, { log, agent, projectFolder }) {
  const tools = Array.isArray(body.tools) ? body.tools : [];
  const names = new Set(tools.map((t) => t.name));
  const { prompt, turn: index } = anthropicPosition(body.messages ?? []);
  const scenario = scenarioFor(prompt);
  const side = tools.length === 0;
  const wantsJson = body.output_config?.format?.type === 'json_schema';
  const turn = side
    ? { say: wantsJson ? JSON.stringify({ title: 'Stand-in session' }) : 'Stand-in session', ms: 0 }
    : scenario.turns[Math.min(index, scenario.turns.length - 1)];
  const cwd = workingFolder(body, projectFolder);
  const call = turn.call ? { id: id('toolu'), ...toolUse(turn.call, names, cwd) } : null;
  const final = !side && !call;
  const entry = { agent, api: 'anthropic', prompt, scenario: scenario.name, turn: index };
  if (!side) log({ event: index === 0 ? 'begin' : 'turn', ...entry, stream: body.stream === true });

  const msgId = id('msg');
  const usage = { input_tokens: 1200, output_tokens: 40, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 };
  const stopReason = call ? 'tool_use' : 'end_turn';
  if (body.stream !== true) {
    await new Promise((r) => setTimeout(r, turn.ms));
    const content = [{ type: 'text', text: turn.say }];
    if (call) content.push({ type: 'tool_use', id: call.id, name: call.name, input: call.input });
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ id: msgId, type: 'message', role: 'assistant', model: body.model, content, stop_reason: stopReason, stop_sequence: null, usage }));
    if (final) log({ event: 'end', ...entry });
    return;
  }
  const s = eventStream(res);
  s.send('message_start', {
    type: 'message_start',
    message: { id: msgId, type: 'message', role: 'assistant', model: body.model, content: [], stop_reason: null, stop_sequence: null, usage: { ...usage, output_tokens: 1 } },
  });
  s.send('content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } });
  s.send('ping', { type: 'ping' });
  await paceText(turn.say, turn.ms, (text) => s.send('content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } }), s);
  s.send('content_block_stop', { type: 'content_block_stop', index: 0 });
  if (call) {
    s.send('content_block_start', { type: 'content_block_start', index: 1, content_block: { type: 'tool_use', id: call.id, name: call.name, input: {} } });
    s.send('content_block_delta', { type: 'content_block_delta', index: 1, delta: { type: 'input_json_delta', partial_json: JSON.stringify(call.input) } });
    s.send('content_block_stop', { type: 'content_block_stop', index: 1 });
  }
  s.send('message_delta', { type: 'message_delta', delta: { stop_reason: stopReason, stop_sequence: null }, usage: { output_tokens: 40 } });
  s.send('message_stop', { type: 'message_stop' });
  const gone = s.closed;
  s.end();
  if (final && !gone) log({ event: 'end', ...entry });
}
