// The OpenAI Responses API (`POST /v1/responses`) as Codex calls it: streamed events, tool
// calls through Codex's `exec_command` (files are written and edited with `apply_patch`, the
// way Codex's own instructions ask; a command that needs the user's approval asks for
// unsandboxed execution with a justification, which Codex puts to the user).
import { randomUUID } from 'node:crypto';
import { responsesPosition } from './conversation.mjs';
import { scenarioFor } from './scenarios.mjs';
import { eventStream, paceText } from './stream.mjs';

const id = (prefix) => `${prefix}_${randomUUID().replace(/-/g, '')}`;

function patchAdd(path, content) {
  const lines = content.replace(/\n$/, '').split('\n').map((l) => `+${l}`);
  return ['*** Begin Patch', `*** Add File: ${path}`, ...lines, '*** End Patch'].join('\n');
}

function patchEdit(path, old, replacement) {
  const minus = old.split('\n').map((l) => `-${l}`);
  const plus = replacement.split('\n').map((l) => `+${l}`);
  return ['*** Begin Patch', `*** Update File: ${path}`, '@@', ...minus, ...plus, '*** End Patch'].join('\n');
}

/** The `exec_command` arguments for one neutral tool call. */
function execArguments(call) {
  switch (call.op) {
    case 'write':
      return { cmd: `apply_patch <<'PATCH'\n${patchAdd(call.path, call.content)}\nPATCH` };
    case 'read':
      return { cmd: `cat ${call.path}` };
    case 'edit':
      return { cmd: `apply_patch <<'PATCH'\n${patchEdit(call.path, call.old, call.new)}\nPATCH` };
    case 'shell':
      return { cmd: call.command, sandbox_permissions: 'require_escalated', justification: call.ask };
  }
  throw new Error(`unknown tool ${call.op}`);
}

export async function handleResponses(body, res, { log, agent }) {
  const tools = Array.isArray(body.tools) ? body.tools : [];
  const { prompt, turn: index } = responsesPosition(body.input);
  const scenario = scenarioFor(prompt);
  const side = tools.length === 0;
  const turn = side ? { say: 'Stand-in task', ms: 0 } : scenario.turns[Math.min(index, scenario.turns.length - 1)];
  const hasExec = tools.some((t) => t.name === 'exec_command');
  const call = turn.call && hasExec ? { name: 'exec_command', call_id: id('call'), id: id('fc'), arguments: JSON.stringify(execArguments(turn.call)) } : null;
  const final = !side && !call;
  const entry = { agent, api: 'responses', prompt, scenario: scenario.name, turn: index };
  if (!side) log({ event: index === 0 ? 'begin' : 'turn', ...entry, stream: body.stream !== false });

  const responseId = id('resp');
  const msgId = id('msg');
  const s = eventStream(res);
  let seq = 0;
  const send = (type, data) => s.send(type, { type, sequence_number: seq++, ...data });
  const base = { id: responseId, object: 'response', created_at: Math.floor(Date.now() / 1000), model: body.model, output: [] };
  send('response.created', { response: { ...base, status: 'in_progress' } });
  send('response.in_progress', { response: { ...base, status: 'in_progress' } });
  send('response.output_item.added', { output_index: 0, item: { id: msgId, type: 'message', status: 'in_progress', role: 'assistant', content: [] } });
  send('response.content_part.added', { item_id: msgId, output_index: 0, content_index: 0, part: { type: 'output_text', text: '', annotations: [] } });
  await paceText(turn.say, turn.ms, (delta) => send('response.output_text.delta', { item_id: msgId, output_index: 0, content_index: 0, delta, logprobs: [] }), s);
  const part = { type: 'output_text', text: turn.say, annotations: [] };
  send('response.output_text.done', { item_id: msgId, output_index: 0, content_index: 0, text: turn.say, logprobs: [] });
  send('response.content_part.done', { item_id: msgId, output_index: 0, content_index: 0, part });
  const message = { id: msgId, type: 'message', status: 'completed', role: 'assistant', content: [part] };
  send('response.output_item.done', { output_index: 0, item: message });
  const output = [message];
  if (call) {
    const item = { id: call.id, type: 'function_call', status: 'in_progress', call_id: call.call_id, name: call.name, arguments: '' };
    send('response.output_item.added', { output_index: 1, item });
    send('response.function_call_arguments.delta', { item_id: call.id, output_index: 1, delta: call.arguments });
    send('response.function_call_arguments.done', { item_id: call.id, output_index: 1, arguments: call.arguments });
    const done = { ...item, status: 'completed', arguments: call.arguments };
    send('response.output_item.done', { output_index: 1, item: done });
    output.push(done);
  }
  const usage = { input_tokens: 1200, input_tokens_details: { cached_tokens: 0 }, output_tokens: 40, output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 1240 };
  send('response.completed', { response: { ...base, status: 'completed', output, usage } });
  const gone = s.closed;
  s.end();
  if (final && !gone) log({ event: 'end', ...entry });
}
