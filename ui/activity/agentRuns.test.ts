import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { ProjectFileSnapshotEntry } from '../bridge/types';
import { setTerminalForeground, useForegroundStore } from '../agents/foreground';
import { terminalOutputTails } from '../agents/recognition';
import { HeadlessTerminal } from '../agents/recordings/replay.testutil';
import { useActivityStore } from '../stores/activityStore';
import { terminalAgentState, useAgentStateStore } from '../stores/agentStateStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import {
  agentEvent,
  filterOutput,
  INTERRUPTED_SETTLE_MS,
  followTerminalFocus,
  forgetTerminal,
  IDLE_CLOSE_MS,
  openRunId,
  resetAgentRuns,
  screenChanged,
  SETTLE_MS,
  startAgentRun,
} from './agentRuns';
import { extractMarkers } from './completion';

vi.mock('../bridge/ipc', () => ({
  invoke: vi.fn(),
  isDesktop: vi.fn(() => true),
}));

let files: ProjectFileSnapshotEntry[] = [];
const snapshotCalls: string[] = [];
const terms = new Map<string, HeadlessTerminal>();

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
  useSessionStore.getState().setActiveSession(null);
  terms.set(t.id, new HeadlessTerminal());
  return t.id;
}

/** Output of the terminal as the page handles it: the filter, the widget, the screen. */
async function show(id: string, text: string, visible = true) {
  const term = terms.get(id)!;
  const written = term.write(filterOutput(id, text));
  await flush();
  await written;
  screenChanged(id, term.screen(visible));
}

/** The user ends the line: a run opens for the prompt in the agent's input line. */
async function enter(id: string, prompt = 'fix the tests', marker = '❯') {
  await show(id, `\x1b[2J\x1b[H${marker} ${prompt}`);
  const started = startAgentRun(id, terms.get(id)!.screen());
  await flush();
  await started;
}

// A Claude Code-like screen: status line, input box, footer.
const BUSY = '\x1b[2J\x1b[H❯ fix the tests\r\n\r\n✢ Pondering… (2s · ↓ 20 tokens)\r\n────\r\n❯ \r\n────\r\n  ⏸ manual mode on · esc to interrupt';
const DONE = '\x1b[2J\x1b[H❯ fix the tests\r\n\r\n● Fixed.\r\n\r\n✻ Thought for 12s\r\n────\r\n❯ \r\n────\r\n  ⏵⏵ accept edits on (shift+tab to cycle)';

const items = () => useActivityStore.getState().items;
const count = () => useRunSignalsStore.getState().activeAgentRunCount;
const activity = (id: string) => terminalAgentState(useAgentStateStore.getState(), id);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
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
  useAgentStateStore.setState({ terminals: {} });
  useForegroundStore.setState({ terminals: {} });
  useRunSignalsStore.setState(useRunSignalsStore.getInitialState(), true);
  useActivityStore.getState().updateSettings({ maxItems: 100, includeFileChanges: true, includeTerminalCompletions: true });
  useActivityStore.setState({ items: [] });
  resetAgentRuns();
});

afterEach(() => {
  for (const t of terms.values()) t.dispose();
  terms.clear();
  vi.useRealTimers();
});

describe('markers', () => {
  it('extracts markers with their surrounding line breaks', () => {
    const id = '0a1b-2c';
    const { markers, text } = extractMarkers(`before\r\n__KELVRA_ACTIVITY_DONE__:${id}:ff-01:3\r\nafter`);
    expect(markers).toEqual([{ terminalId: id, runId: 'ff-01', exitCode: 3 }]);
    expect(text).toBe('beforeafter');
  });
});

describe('agent runs', () => {
  it('closes once the waiting screen has been quiet for the settle time, with file items above the completion', async () => {
    const id = setup('claude');
    files = [entry('keep.txt'), entry('edit.txt')];
    await enter(id);
    expect(snapshotCalls).toEqual(['/p']);
    expect(count()).toBe(1);
    expect(activity(id).activity).toBe('working');

    await show(id, BUSY);
    vi.advanceTimersByTime(3000);
    files = [entry('keep.txt'), entry('edit.txt', 2), entry('new.txt')];
    await show(id, DONE);
    vi.advanceTimersByTime(SETTLE_MS - 10);
    expect(items()).toHaveLength(0);
    // The after-snapshot is taken at the close: a file written during the settle counts.
    files = [...files, entry('late.txt')];
    await vi.advanceTimersByTimeAsync(10);

    expect(items().map((i) => [i.kind, i.relativePath])).toEqual([
      ['file-modified', 'edit.txt'],
      ['file-generated', 'late.txt'],
      ['file-generated', 'new.txt'],
      ['terminal-completed', undefined],
    ]);
    expect(items()[3]).toMatchObject({ workspaceName: 'Proj', agentLabel: 'Claude Code', exitCode: 0, durationMs: 3000 + SETTLE_MS });
    expect(count()).toBe(0);
    expect(useSessionStore.getState().sessions[0].agentStatus).toBe('resumable');
    expect(useRunSignalsStore.getState().lastRunCompletion).toMatchObject({ sessionId: id, agentLabel: 'Claude Code' });
    expect(activity(id)).toMatchObject({ activity: 'waiting', unread: true });
  });

  it('output during the settle time keeps the run open; a busy screen after it holds it', async () => {
    const id = setup('claude');
    await enter(id);
    await show(id, DONE);
    vi.advanceTimersByTime(SETTLE_MS / 2);
    await show(id, BUSY);
    vi.advanceTimersByTime(SETTLE_MS * 3);
    expect(items()).toHaveLength(0);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items()).toHaveLength(1);
  });

  it('a hidden terminal waits one background read longer before it closes', async () => {
    const id = setup('claude');
    await enter(id);
    await show(id, DONE, false);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items()).toHaveLength(0);
    await show(id, BUSY, false); // the next background read brings more work
    await vi.advanceTimersByTimeAsync(5000);
    expect(items()).toHaveLength(0);
  });

  it('closes after 8 s of silence only once output was seen, and never while the screen is busy', async () => {
    const id = setup('codex');
    await enter(id, 'fix the tests', '›');
    expect(count()).toBe(1);
    vi.advanceTimersByTime(20_000);
    expect(items()).toHaveLength(0);
    await show(id, '\r\n• Working (3s • esc to interrupt)');
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS * 3);
    expect(items()).toHaveLength(0);
    await show(id, '\x1b[2K\r• Done. Summary: wrote two files');
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS - 1);
    expect(items()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(items().map((i) => i.kind)).toEqual(['terminal-completed']);
  });

  it('a line ending opens a run only for a prompt in the agent input line', async () => {
    const id = setup('codex');
    await show(id, '  Welcome to Codex\r\n> 1. Sign in with ChatGPT\r\n  Press enter to continue');
    await startAgentRun(id, terms.get(id)!.screen());
    expect(count()).toBe(0);
    await show(id, '\x1b[2J\x1b[H› ');
    await startAgentRun(id, terms.get(id)!.screen());
    expect(count()).toBe(0);
    await show(id, 'explain the build');
    await startAgentRun(id, terms.get(id)!.screen());
    expect(count()).toBe(1);
    expect(useSessionStore.getState().sessions[0]).toMatchObject({ lastPrompt: 'explain the build', title: 'Codex: explain the build' });
  });

  it('never opens runs in a plain shell, but does once an agent is recognised', async () => {
    const id = setup('shell');
    await startAgentRun(id);
    await show(id, 'done ready token ? for shortcuts');
    expect(count()).toBe(0);
    expect(items()).toHaveLength(0);
    expect(activity(id).activity).toBe('idle');

    await show(id, '\r\n>_ OpenAI Codex (v0.46.0)\r\n');
    await startAgentRun(id);
    expect(count()).toBe(1);
    await show(id, '\r\nUpdated 2 files.\r\n  ? for shortcuts');
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items()[0]).toMatchObject({ kind: 'terminal-completed', agentLabel: 'Codex' });
    // A recognised agent leaves the record's title alone.
    expect(useSessionStore.getState().sessions[0].title).toBe('Term');
  });

  it('a shell whose output names agents is no agent while no agent runs in its foreground', async () => {
    const id = setup('shell');
    setTerminalForeground(id, null);
    await show(id, "$ echo 'the Gemini integration'\r\nthe Gemini integration\r\n  PID opencode\r\n>_ OpenAI Codex\r\n");
    await startAgentRun(id);
    await show(id, '\r\n  ✦ Thinking (esc to cancel)\r\n');
    await show(id, '\r\nUpdated 2 files. ? for shortcuts\r\n$ ');
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS * 2);
    expect([count(), items().length, activity(id).activity]).toEqual([0, 0, 'idle']);
    // Once the backend sees Codex in the foreground the terminal is Codex's, until it exits.
    setTerminalForeground(id, 'codex');
    await enter(id, 'explain the build', '›');
    expect(count()).toBe(1);
    expect(activity(id)).toMatchObject({ activity: 'working', agent: 'codex' });
    setTerminalForeground(id, null);
    await show(id, '\r\n$ ');
    expect(activity(id).activity).toBe('idle');
  });

  it('reports a response it did not see start once: busy, then waiting', async () => {
    const id = setup('claude');
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS * 2);
    expect(items()).toHaveLength(0); // a waiting screen alone is no response
    await show(id, BUSY);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    await show(id, BUSY);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items()).toHaveLength(1);
    expect(count()).toBe(0);
    await enter(id);
    await show(id, BUSY);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items()).toHaveLength(2);
  });

  it('a question holds the run, is reported once, and the run closes after the answer', async () => {
    const id = setup('claude');
    await enter(id);
    const question = '\x1b[2J\x1b[H Bash command\r\n   rm -rf tmp\r\n Do you want to proceed?\r\n ❯ 1. Yes\r\n   2. No\r\n Esc to cancel';
    await show(id, question);
    await show(id, question);
    expect(activity(id).activity).toBe('approval');
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS * 2);
    expect(items().map((i) => [i.kind, i.workspaceName, i.agentLabel])).toEqual([['needs-approval', 'Proj', 'Claude Code']]);
    // The answer (a line ending on the menu) joins the open run.
    await startAgentRun(id, terms.get(id)!.screen());
    expect(count()).toBe(1);
    await show(id, BUSY);
    expect(activity(id).activity).toBe('working');
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items().map((i) => i.kind)).toEqual(['terminal-completed', 'needs-approval']);
  });

  it('a marker closes the named run with its exit code and is removed from the output', async () => {
    const id = setup('amp');
    await startAgentRun(id);
    expect(count()).toBe(1);
    // The run id is not visible to the page; a marker naming another run is ignored.
    const shown = filterOutput(id, `x\n__KELVRA_ACTIVITY_DONE__:${id}:0000-1111:1\ny`);
    expect(shown).toBe('xy');
    expect(count()).toBe(1);
    const runId = openRunId(id)!;
    expect(filterOutput(id, `__KELVRA_ACTIVITY_DONE__:${id}:${runId}:1\r\n$ `)).toBe('$ ');
    await flush();
    expect(count()).toBe(0);
    expect(items()[0]).toMatchObject({ kind: 'terminal-completed', exitCode: 1 });
  });

  it('a run that closes before its snapshot arrives is not counted', async () => {
    const id = setup('claude');
    let release: (v: ProjectFileSnapshotEntry[]) => void = () => {};
    vi.mocked(invoke).mockImplementation(
      ((cmd: string) => (cmd === 'project_file_snapshot' ? new Promise((r) => (release = r)) : Promise.resolve(null))) as never,
    );
    const started = startAgentRun(id);
    filterOutput(id, `__KELVRA_ACTIVITY_DONE__:${id}:${openRunId(id)}:0\n`);
    release([]);
    await started;
    await flush();
    expect(count()).toBe(0);
    expect(items().map((i) => i.kind)).toEqual(['terminal-completed']);
  });

  it('a file edited to the same size is reported as modified; an untouched one is not; at most 25, generated first', async () => {
    const id = setup('claude');
    files = [entry('same-size.txt', 120, 1000), entry('untouched.txt', 7, 1000), entry('grown.txt', 1, 1000)];
    await enter(id);
    files = [entry('same-size.txt', 120, 2500), entry('untouched.txt', 7, 1000), entry('grown.txt', 2, 1000)];
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(items().filter((i) => i.kind !== 'terminal-completed').map((i) => [i.kind, i.relativePath])).toEqual([
      ['file-modified', 'grown.txt'],
      ['file-modified', 'same-size.txt'],
    ]);

    useActivityStore.setState({ items: [] });
    files = Array.from({ length: 5 }, (_, i) => entry(`old${i}`));
    await enter(id);
    files = [...Array.from({ length: 5 }, (_, i) => entry(`old${i}`, 9)), ...Array.from({ length: 30 }, (_, i) => entry(`new${i}`))];
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    const kinds = items().map((i) => i.kind);
    expect(kinds.filter((k) => k === 'file-generated')).toHaveLength(25);
    expect(kinds).not.toContain('file-modified');
  });

  it('removing a terminal drops its open run, its count and its state without items', async () => {
    const id = setup('claude');
    await enter(id);
    await show(id, DONE);
    expect(count()).toBe(1);
    forgetTerminal(id);
    expect(count()).toBe(0);
    expect(terminalOutputTails.tail(id)).toBe('');
    expect(useAgentStateStore.getState().terminals).toEqual({});
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS * 2);
    expect(items()).toHaveLength(0);
  });

  it('a finished response is unread until its terminal gets the focus', async () => {
    const stop = followTerminalFocus();
    const focus = vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const id = setup('claude');
    const other = setup('claude');
    await enter(id);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(activity(id)).toMatchObject({ activity: 'waiting', unread: true });
    useSessionStore.getState().setActiveSession(other);
    expect(activity(id).unread).toBe(true);
    useSessionStore.getState().setActiveSession(id);
    expect(activity(id).unread).toBe(false);
    // Finishing while the user looks at it leaves nothing unread.
    await enter(id);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(activity(id)).toMatchObject({ activity: 'waiting', unread: false });
    focus.mockRestore();
    stop();
  });
});

describe('agent runs from the agents\' own events', () => {
  const hook = (id: string, event: string, more: Record<string, unknown> = {}) =>
    agentEvent(id, { id: 0, agent: 'claude', event, ...more });

  it('a response reported by every channel at once gives one item, with the prompt as sent', async () => {
    const id = setup('claude');
    files = [entry('a.ts')];
    // The line ending, the hook's prompt and the screen all say a response starts.
    await show(id, '\x1b[2J\x1b[H❯ create hello.py that pri');
    const started = startAgentRun(id, terms.get(id)!.screen(), 'create hello.py that prints hi');
    hook(id, 'SessionStart', { sessionId: 'conv-1' });
    hook(id, 'UserPromptSubmit', { prompt: 'create hello.py that prints hi', sessionId: 'conv-1' });
    await flush();
    await started;
    expect(count()).toBe(1);
    await show(id, BUSY);
    hook(id, 'PreToolUse', { tool: 'Write' });
    files = [entry('a.ts'), entry('hello.py')];
    hook(id, 'PermissionRequest', { tool: 'Bash' });
    expect(activity(id).activity).toBe('approval');
    // The same question on the screen is not reported twice.
    await show(id, '\x1b[2J\x1b[H Bash command\r\n Do you want to proceed?\r\n❯ 1. Yes\r\n  2. No');
    hook(id, 'Notification', { kind: 'permission_prompt', message: 'Claude needs your permission to use Bash' });
    expect(items().filter((i) => i.kind === 'needs-approval')).toHaveLength(1);
    hook(id, 'PreToolUse', { tool: 'Bash' });
    await show(id, BUSY);
    expect(activity(id).activity).toBe('working');
    // A subagent's end is not the end of the turn.
    hook(id, 'SubagentStop');
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS * 2);
    expect(count()).toBe(1);
    hook(id, 'Stop');
    await vi.advanceTimersByTimeAsync(INTERRUPTED_SETTLE_MS * 2);
    await flush();
    const done = items().filter((i) => i.kind === 'terminal-completed');
    expect(done).toHaveLength(1);
    expect(done[0]).toMatchObject({ prompt: 'create hello.py that prints hi', exitCode: 0 });
    expect(items().filter((i) => i.kind === 'file-generated').map((i) => i.relativePath)).toEqual(['hello.py']);
    expect(count()).toBe(0);
    expect(activity(id).activity).toBe('waiting');
    const record = useSessionStore.getState().sessions[0];
    expect(record).toMatchObject({ agentSessionId: 'conv-1', title: 'Claude Code: create hello.py that prints hi' });
  });

  it('an interrupted response closes without claiming success', async () => {
    const id = setup('claude');
    hook(id, 'UserPromptSubmit', { prompt: 'refactor' });
    await flush();
    await show(id, BUSY);
    // Esc: the agent waits again, and no hook reports it.
    await show(id, DONE.replace('✻ Thought for 12s', '⎿ Interrupted by user'));
    await vi.advanceTimersByTimeAsync(SETTLE_MS + 10);
    expect(count()).toBe(1);
    await vi.advanceTimersByTimeAsync(INTERRUPTED_SETTLE_MS);
    expect(count()).toBe(0);
    expect(items().filter((i) => i.kind === 'terminal-completed')).toHaveLength(0);
    expect(useRunSignalsStore.getState().lastRunCompletion).toBeNull();
  });
});

describe('responses without hooks', () => {
  it('a prompt typed where no input line is recognised opens a run that the cue table closes', async () => {
    // A Claude-like program without the input marker that prints "Thought for 1s" and its
    // footer after each answer.
    const id = setup('claude');
    await show(id, '\x1b[2J\x1b[H> ');
    const started = startAgentRun(id, terms.get(id)!.screen(), 'write notes.md');
    await flush();
    await started;
    expect(count()).toBe(1);
    files = [entry('notes.md')];
    await show(id, '\r\n● Done.\r\n\r\n✻ Thought for 1s\r\n  ? for shortcuts');
    await vi.advanceTimersByTimeAsync(SETTLE_MS + 10);
    await flush();
    expect(items().map((i) => i.kind)).toEqual(['file-generated', 'terminal-completed']);
    expect(items()[1]).toMatchObject({ prompt: 'write notes.md' });
  });

  it('a Codex-like busy line without a composer is held, then the silence closes the run', async () => {
    const id = setup('codex');
    await show(id, '\x1b[2J\x1b[H>_ OpenAI Codex\r\n');
    const started = startAgentRun(id, terms.get(id)!.screen(), 'make a file');
    await flush();
    await started;
    for (let t = 0; t < 4500; t += 500) {
      await show(id, `\x1b[3;1H• Working (${t / 1000}s • esc to interrupt)`);
      await vi.advanceTimersByTimeAsync(500);
    }
    files = [entry('made.txt')];
    await show(id, '\x1b[3;1H\x1b[2K• Created made.txt');
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS - 100);
    expect(count()).toBe(1);
    await vi.advanceTimersByTimeAsync(200);
    await flush();
    expect(items().map((i) => i.kind)).toEqual(['file-generated', 'terminal-completed']);
  });

  it('a bare line ending or a number where no input line is recognised is no prompt', async () => {
    const id = setup('codex');
    await show(id, '\x1b[2J\x1b[H  Welcome to Codex\r\n> 1. Sign in with ChatGPT\r\n  Press enter to continue');
    for (const typed of ['', '2', null]) await startAgentRun(id, terms.get(id)!.screen(), typed);
    expect(count()).toBe(0);
  });

  it('a waiting-looking screen does not close the run while output still streams', async () => {
    const id = setup('claude');
    await enter(id);
    await show(id, BUSY);
    // The footer looks idle between two pieces of a response that keeps streaming.
    for (let i = 0; i < 10; i++) {
      await show(id, `${DONE}\x1b[3;1H● part ${i}`);
      await vi.advanceTimersByTimeAsync(SETTLE_MS / 2);
    }
    expect(count()).toBe(1);
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(count()).toBe(0);
    expect(items().filter((i) => i.kind === 'terminal-completed')).toHaveLength(1);
  });

  it('an old busy line in the snapshot a page draws after a reload reports nothing', async () => {
    const id = setup('claude');
    // The snapshot is drawn without passing the output filter; the agent is idle.
    const term = terms.get(id)!;
    const drawn = term.write(BUSY);
    await flush();
    await drawn;
    screenChanged(id, term.screen(true));
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(IDLE_CLOSE_MS * 2);
    expect(items()).toHaveLength(0);
    // A response that does run on after the reload is reported.
    await show(id, BUSY);
    await show(id, DONE);
    await vi.advanceTimersByTimeAsync(SETTLE_MS + 10);
    expect(items().filter((i) => i.kind === 'terminal-completed')).toHaveLength(1);
  });

  it('OpenCode\'s permission question inside its input box is a question, with the last closing line still shown', async () => {
    const id = setup('opencode');
    await enter(id, 'edit the config', '┃');
    await show(id, '\x1b[2J\x1b[H┃ edit the config\r\n\r\n▣ Build · model · 19.5s\r\n\r\n┃ △ Permission required\r\n┃ Edit config.json\r\n┃ Allow once   Allow always   Reject\r\n  ctrl+p commands');
    await vi.advanceTimersByTimeAsync(SETTLE_MS * 3);
    expect(count()).toBe(1);
    expect(activity(id).activity).toBe('approval');
    expect(items().map((i) => i.kind)).toEqual(['needs-approval']);
  });
});
