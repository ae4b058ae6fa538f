// The agents check's judgement of a response, and how the model stand-in finds the prompt
// and the turn in each API's request history (pure logic, run with the page tests).
import { describe, expect, it } from 'vitest';
// @ts-expect-error the stand-in is plain JavaScript without type declarations
import { anthropicPosition, responsesPosition } from '../../../tests/agents/model-standin/conversation.mjs';
import { judge, stateSequence, table, type FeedItem, type ResponseFacts } from './report';

const T0 = Date.parse('2026-01-01T10:00:00.000Z');
const item = (kind: string, atMs: number, relativePath?: string): FeedItem => ({
  id: `${kind}-${atMs}`,
  kind,
  sessionId: 't1',
  relativePath,
  createdAt: new Date(T0 + atMs).toISOString(),
});

function facts(change: Partial<ResponseFacts>): ResponseFacts {
  return {
    agent: 'claude',
    index: 0,
    prompt: 'Create hello.py',
    expectedFiles: ['hello.py', 'README.md'],
    asks: false,
    sentAt: T0,
    windowEnd: T0 + 60_000,
    realEnd: T0 + 10_000,
    items: [item('terminal-completed', 11_000), item('file-generated', 11_100, 'hello.py'), item('file-modified', 11_100, 'README.md')],
    samples: [
      { t: T0 + 100, state: 'working', question: false },
      { t: T0 + 11_000, state: 'unread', question: false },
    ],
    ...change,
  };
}

describe('judging one response', () => {
  it.each([
    { name: 'one item 1 s after the end, with its files', change: {}, failed: [] },
    { name: 'an item 1.6 s after the end', change: { items: [item('terminal-completed', 11_600), item('file-generated', 11_700, 'hello.py'), item('file-modified', 11_700, 'README.md')] }, failed: ['inTime'] },
    {
      name: 'two finished items',
      change: { items: [item('terminal-completed', 5_000), item('terminal-completed', 11_000), item('file-generated', 11_100, 'hello.py'), item('file-modified', 11_100, 'README.md')] },
      failed: ['oneItem', 'inTime', 'quietWhileStreaming'],
    },
    { name: 'a file missing', change: { items: [item('terminal-completed', 11_000), item('file-generated', 11_100, 'hello.py')] }, failed: ['files'] },
    { name: 'no item at all', change: { items: [] }, failed: ['oneItem', 'inTime', 'files'] },
    { name: 'never ended', change: { realEnd: null }, failed: ['inTime', 'quietWhileStreaming'] },
    {
      name: 'items of the next response do not count',
      change: { windowEnd: T0 + 11_050 },
      failed: ['files'],
    },
    {
      name: 'a question shown as needs approval',
      change: {
        asks: true,
        samples: [
          { t: T0 + 100, state: 'working', question: false },
          { t: T0 + 3_000, state: 'working', question: true },
          { t: T0 + 3_400, state: 'approval', question: true },
          { t: T0 + 6_000, state: 'working', question: false },
        ],
      },
      failed: [],
    },
    {
      name: 'a question never shown as needs approval',
      change: {
        asks: true,
        samples: [
          { t: T0 + 100, state: 'working', question: false },
          { t: T0 + 3_000, state: 'waiting', question: true },
          { t: T0 + 5_000, state: 'approval', question: false },
        ],
      },
      failed: ['approvalShown'],
    },
  ])('$name', ({ change, failed }) => {
    const row = judge(facts(change as Partial<ResponseFacts>));
    const missed = Object.entries(row.goals)
      .filter(([, v]) => v === false)
      .map(([k]) => k);
    expect(missed.sort()).toEqual([...failed].sort());
    expect(row.ok).toBe(failed.length === 0);
  });

  it('a needs-approval item while the response streams is no fault', () => {
    const row = judge(facts({ asks: true, items: [item('needs-approval', 3_000), ...facts({}).items], samples: [{ t: T0 + 3_000, state: 'approval', question: true }] }));
    expect(row.ok).toBe(true);
  });

  it('lists the states in the order shown, each run of one state once', () => {
    expect(
      stateSequence([
        { t: 1, state: 'working', question: false },
        { t: 2, state: 'working', question: true },
        { t: 3, state: 'approval', question: true },
        { t: 4, state: 'working', question: false },
        { t: 5, state: 'unread', question: false },
      ]),
    ).toEqual(['working', 'approval', 'working', 'unread']);
  });

  it('prints one row per response with the delay and the goals', () => {
    const text = table([judge(facts({})), judge(facts({ index: 1, items: [] }))]);
    const lines = text.split('\n');
    expect(lines).toHaveLength(4);
    expect(lines[2]).toContain('1.00 s');
    expect(lines[2]).toContain('README.md, hello.py');
    expect(lines[3]).toContain('NO');
  });
});

describe('the stand-in finds the prompt and the turn', () => {
  it.each([
    {
      name: 'Claude Code: the first turn, the prompt after its reminders',
      messages: [{ role: 'user', content: [{ type: 'text', text: '<system-reminder>x</system-reminder>' }, { type: 'text', text: 'Create hello.py' }] }],
      want: { prompt: 'Create hello.py', turn: 0 },
    },
    {
      name: 'Claude Code: two tool calls answered',
      messages: [
        { role: 'user', content: [{ type: 'text', text: 'Create hello.py' }] },
        { role: 'assistant', content: [{ type: 'tool_use', id: 'a', name: 'Write', input: {} }] },
        { role: 'user', content: [{ type: 'tool_result', tool_use_id: 'a', content: 'ok' }, { type: 'text', text: '<system-reminder>y</system-reminder>' }] },
        { role: 'assistant', content: [{ type: 'tool_use', id: 'b', name: 'Read', input: {} }] },
        { role: 'user', content: [{ type: 'tool_result', tool_use_id: 'b', content: 'ok' }] },
      ],
      want: { prompt: 'Create hello.py', turn: 2 },
    },
    {
      name: 'OpenCode: a second prompt after a finished response',
      messages: [
        { role: 'user', content: 'Create hello.py' },
        { role: 'assistant', content: 'Done.' },
        { role: 'user', content: 'Explain the project' },
      ],
      want: { prompt: 'Explain the project', turn: 0 },
    },
  ])('$name', ({ messages, want }) => {
    expect(anthropicPosition(messages)).toEqual(want);
  });

  it.each([
    {
      name: 'Codex: the first turn after its context',
      input: [
        { type: 'message', role: 'developer', content: [{ type: 'input_text', text: 'You are a coding agent' }] },
        { type: 'message', role: 'user', content: [{ type: 'input_text', text: '<environment_context>x</environment_context>' }] },
        { type: 'message', role: 'user', content: [{ type: 'input_text', text: 'Run the cleanup command' }] },
      ],
      want: { prompt: 'Run the cleanup command', turn: 0 },
    },
    {
      name: 'Codex: one function call answered',
      input: [
        { type: 'message', role: 'user', content: [{ type: 'input_text', text: 'Run the cleanup command' }] },
        { type: 'message', role: 'assistant', content: [{ type: 'output_text', text: 'I will run it.' }] },
        { type: 'function_call', name: 'exec_command', call_id: 'c', arguments: '{}' },
        { type: 'function_call_output', call_id: 'c', output: 'ok' },
      ],
      want: { prompt: 'Run the cleanup command', turn: 1 },
    },
  ])('$name', ({ input, want }) => {
    expect(responsesPosition(input)).toEqual(want);
  });
});
