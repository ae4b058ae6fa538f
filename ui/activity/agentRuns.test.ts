import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { ProjectFileSnapshotEntry } from '../bridge/types';
import { terminalOutputTails } from '../agents/recognition';
import { useActivityStore } from '../stores/activityStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { filterOutput, forgetTerminal, openRunId, resetAgentRuns, startAgentRun } from './agentRuns';
import { extractMarkers, responseCompleted } from './completion';

vi.mock('../bridge/ipc', () => ({
  invoke: vi.fn(),
  isDesktop: vi.fn(() => true),
}));

let files: ProjectFileSnapshotEntry[] = [];
const snapshotCalls: string[] = [];

function entry(path: string, size = 1, modifiedMs = 1): ProjectFileSnapshotEntry {
  return { path, size, modifiedMs };
}

async function flush() {
  await vi.advanceTimersByTimeAsync(0);
}

function setup(agentType: string | undefined) {
  const ws = useWorkspaceStore.getState().createWorkspace({ name: 'Proj', path: '/p', color: '#ef4444' });
  const t = useSessionStore.getState().addSession(ws.id, undefined, undefined, {
    title: 'Term',
    agentType,
    agentStatus: 'running',
  });
  return t.id;
}

beforeEach(() => {
  vi.useFakeTimers();
  files = [];
  snapshotCalls.length = 0;
  vi.mocked(invoke).mockImplementation(async (cmd: string, args?: unknown) => {
    if (cmd === 'project_file_snapshot') {
      snapshotCalls.push((args as { rootPath: string }).rootPath);
      return files.map((f) => ({ ...f }));
    }
    return null as never;
  });
  useWorkspaceStore.setState({ workspaces: [], activeWorkspaceId: null });
  useSessionStore.setState({ sessions: [], activeSessionId: null });
  useActivityStore.setState({ items: [] });
  useRunSignalsStore.setState(useRunSignalsStore.getInitialState(), true);
  useActivityStore.getState().updateSettings({ maxItems: 100, includeFileChanges: true, includeTerminalCompletions: true });
  useActivityStore.setState({ items: [] });
  resetAgentRuns();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('completion tests', () => {
  it.each([
    ['claude', 'Thought for 12s  ... ⏵⏵ accept edits on (shift+tab to cycle)', true],
    ['claude', 'Thought for 12s and nothing else', false],
    ['claude', 'accept edits on, not thinking yet', false],
    ['codex', 'Done. Summary of changes\n  ▌ Ask Codex... esc to interrupt', true],
    ['codex', 'Done. Summary of changes', false],
    ['gemini', 'Type your message or @path', false],
    ['gemini', 'Created file.ts\nType your message', true],
    ['shell', 'done ready', false],
    [undefined, 'done ready', false],
  ])('%s: %j → %s', (agent, tail, expected) => {
    expect(responseCompleted(tail, agent)).toBe(expected);
  });

  // A terminal wraps and pads what the agent prints: a cue split by a line break (CR LF)
  // or by a run of spaces still counts, whichever agent prints it.
  it.each([
    ['claude', 'Thought\r\nfor 12s ⏵⏵ accept edits\r\non (shift+tab to cycle)'],
    ['claude', 'Cogitated   for 3s  accept    edits   on'],
    ['claude', 'Baked for 1s\n\n  shift+tab\tto cycle'],
    ['codex', 'Done. Summary of changes\r\n  ▌ Ask Codex... esc\r\nto\r\ninterrupt'],
    ['codex', 'Done. Summary of changes   esc      to interrupt'],
    ['gemini', 'Created file.ts\nType\r\n   your    message'],
    ['amp', 'All   set.\r\nHow can\r\n\r\nI   help'],
    ['opencode', 'Applied the\npatch; press\r\n\r\n enter'],
  ])('%s: a cue split across %j still counts', (agent, tail) => {
    expect(responseCompleted(tail, agent)).toBe(true);
  });

  it('extracts markers with their surrounding line breaks', () => {
    const id = '0a1b-2c';
    const { markers, text } = extractMarkers(`before\r\n__KELVRA_ACTIVITY_DONE__:${id}:ff-01:3\r\nafter`);
    expect(markers).toEqual([{ terminalId: id, runId: 'ff-01', exitCode: 3 }]);
    expect(text).toBe('beforeafter');
  });
});

describe('agent runs', () => {
  it('closes a Claude Code run when it shows the waiting footer, with file items above the completion', async () => {
    const id = setup('claude');
    files = [entry('keep.txt'), entry('edit.txt')];
    const started = startAgentRun(id);
    await flush();
    await started;
    expect(snapshotCalls).toEqual(['/p']);
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(1);

    files = [entry('keep.txt'), entry('edit.txt', 2), entry('new.txt')];
    filterOutput(id, 'working...\r\n');
    vi.advanceTimersByTime(3000);
    filterOutput(id, '✻ Thought for 12s\r\n ⏵⏵ accept edits on (shift+tab to cycle)');
    await flush();

    const items = useActivityStore.getState().items;
    expect(items.map((i) => [i.kind, i.relativePath])).toEqual([
      ['file-modified', 'edit.txt'],
      ['file-generated', 'new.txt'],
      ['terminal-completed', undefined],
    ]);
    expect(items[2]).toMatchObject({ workspaceName: 'Proj', agentLabel: 'Claude Code', exitCode: 0, durationMs: 3000 });
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(0);
    expect(useSessionStore.getState().sessions[0].agentStatus).toBe('resumable');
    expect(useRunSignalsStore.getState().lastRunCompletion).toMatchObject({ sessionId: id, agentLabel: 'Claude Code' });
  });

  it('closes after 8 s of silence only once output was seen', async () => {
    const id = setup('codex');
    await startAgentRun(id);
    vi.advanceTimersByTime(20_000);
    expect(useActivityStore.getState().items).toHaveLength(0);
    filterOutput(id, 'Done. Summary: wrote two files');
    vi.advanceTimersByTime(7999);
    expect(useActivityStore.getState().items).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await flush();
    expect(useActivityStore.getState().items.map((i) => i.kind)).toEqual(['terminal-completed']);
  });

  it('never opens runs in a plain shell, but does once an agent is recognised', async () => {
    const id = setup('shell');
    await startAgentRun(id);
    filterOutput(id, 'done ready token');
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(0);
    expect(useActivityStore.getState().items).toHaveLength(0);

    filterOutput(id, '>_ OpenAI Codex (v0.46.0)\r\n');
    await startAgentRun(id);
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(1);
    filterOutput(id, 'Updated 2 files. esc to interrupt');
    await flush();
    expect(useActivityStore.getState().items[0]).toMatchObject({ kind: 'terminal-completed', agentLabel: 'Codex' });
  });

  it('reports a response it did not see start once, until the next run opens', async () => {
    const id = setup('gemini');
    filterOutput(id, 'Created a.ts. Type your message');
    filterOutput(id, 'Created a.ts. Type your message');
    await flush();
    const items = useActivityStore.getState().items;
    expect(items).toHaveLength(1);
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(0);
    await startAgentRun(id);
    filterOutput(id, 'Modified b.ts. Type your message');
    await flush();
    expect(useActivityStore.getState().items).toHaveLength(2);
  });

  it('a marker closes the named run with its exit code and is removed from the output', async () => {
    const id = setup('amp');
    await startAgentRun(id);
    const run = useRunSignalsStore.getState();
    expect(run.activeAgentRunCount).toBe(1);
    // The run id is not visible to the page; a marker naming another run is ignored.
    const shown = filterOutput(id, `x\n__KELVRA_ACTIVITY_DONE__:${id}:0000-1111:1\ny`);
    expect(shown).toBe('xy');
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(1);
    const runId = openRunId(id)!;
    expect(filterOutput(id, `__KELVRA_ACTIVITY_DONE__:${id}:${runId}:1\r\n$ `)).toBe('$ ');
    await flush();
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(0);
    expect(useActivityStore.getState().items[0]).toMatchObject({ kind: 'terminal-completed', exitCode: 1 });
  });

  it('a run that closes before its snapshot arrives is not counted', async () => {
    const id = setup('claude');
    let release: (v: ProjectFileSnapshotEntry[]) => void = () => {};
    vi.mocked(invoke).mockImplementation(
      ((cmd: string) =>
        cmd === 'project_file_snapshot' ? new Promise((r) => (release = r)) : Promise.resolve(null)) as never,
    );
    const started = startAgentRun(id);
    filterOutput(id, 'Thought for 3s · accept edits on');
    release([]);
    await started;
    await flush();
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(0);
    expect(useActivityStore.getState().items.map((i) => i.kind)).toEqual(['terminal-completed']);
  });

  it('a file edited to the same size is reported as modified; an untouched one is not', async () => {
    const id = setup('claude');
    files = [entry('same-size.txt', 120, 1000), entry('untouched.txt', 7, 1000), entry('grown.txt', 1, 1000)];
    await startAgentRun(id);
    files = [entry('same-size.txt', 120, 2500), entry('untouched.txt', 7, 1000), entry('grown.txt', 2, 1000)];
    filterOutput(id, 'Thought for 1s accept edits on');
    await flush();
    const changed = useActivityStore
      .getState()
      .items.filter((i) => i.kind !== 'terminal-completed')
      .map((i) => [i.kind, i.relativePath]);
    expect(changed).toEqual([
      ['file-modified', 'grown.txt'],
      ['file-modified', 'same-size.txt'],
    ]);
  });

  it('keeps at most 25 file items, generated first', async () => {
    const id = setup('claude');
    files = Array.from({ length: 5 }, (_, i) => entry(`old${i}`));
    await startAgentRun(id);
    files = [
      ...Array.from({ length: 5 }, (_, i) => entry(`old${i}`, 9)),
      ...Array.from({ length: 30 }, (_, i) => entry(`new${i}`)),
    ];
    filterOutput(id, 'Thought for 1s accept edits on');
    await flush();
    const kinds = useActivityStore.getState().items.map((i) => i.kind);
    expect(kinds.filter((k) => k === 'file-generated')).toHaveLength(25);
    expect(kinds).not.toContain('file-modified');
  });

  it('removing a terminal drops its open run and its count without items', async () => {
    const id = setup('claude');
    await startAgentRun(id);
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(1);
    forgetTerminal(id);
    expect(useRunSignalsStore.getState().activeAgentRunCount).toBe(0);
    expect(terminalOutputTails.tail(id)).toBe('');
    vi.advanceTimersByTime(10_000);
    expect(useActivityStore.getState().items).toHaveLength(0);
  });
});
