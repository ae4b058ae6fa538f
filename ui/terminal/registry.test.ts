import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { AttachedSession } from '../bridge/types';
import { returnKeyboard } from '../lib/keyboardHome';
import { createFakeBackend, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { terminalRecord, workspaceRecord } from '../stores/records.testutil';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useTerminalFontStore } from '../stores/terminalFontStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { fakePtys, fakeWidgets, type FakePty, type FakeWidget } from './fakeTerminal.testutil';
import { plainTerminalHooks, type TerminalHooks } from './hooks';
import { READ_PIECE } from './outputPump';
import { ECHO_WAIT_MS, FULL_READ } from './sessionChannel';
import { TerminalRegistry, TYPING_MS } from './registry';
import { useTerminalViewStore } from './viewStore';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;
let ptys: FakePty[];
let widgets: FakeWidget[];
let hooks: TerminalHooks;
let registry: TerminalRegistry;

const flush = () => vi.advanceTimersByTimeAsync(0);
const session = (id: string): TerminalSession => useSessionStore.getState().sessions.find((s) => s.id === id)!;

function model(workspaces: ReturnType<typeof workspaceRecord>[], sessions: TerminalSession[]) {
  useWorkspaceStore.setState({ workspaces, activeWorkspaceId: workspaces[0]?.id ?? null });
  useSessionStore.setState({ sessions, activeSessionId: null });
  useTerminalViewStore.setState({ selectedWorkspaceId: workspaces[0]?.id ?? null });
}

/** Mounts a host element for each terminal and runs the ensuring pass. */
async function mount(...ids: string[]) {
  for (const id of ids) registry.setHost(id, document.createElement('div'));
  registry.syncAll();
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  ptys = fakePtys(fb);
  const made = fakeWidgets();
  widgets = made.made;
  hooks = { ...plainTerminalHooks, terminalRemoved: vi.fn(), runStart: vi.fn(() => Promise.resolve()) };
  registry = new TerminalRegistry(hooks, made.factory);
  useTerminalViewStore.setState(useTerminalViewStore.getInitialState(), true);
  useSettingsStore.setState({ themePreset: 'default-dark' });
  useTerminalFontStore.setState({ fontSize: 13 });
});

afterEach(() => {
  registry.stop();
  vi.useRealTimers();
});

describe('creating terminals', () => {
  it.each([
    ['its own source path', { sourcePath: '/src' }, '/ws', '/src'],
    ['else its workspace path', {}, '/ws', '/ws'],
    ['else no folder', {}, undefined, null],
  ] as const)('starts the shell in %s', async (_name, changes, path, cwd) => {
    model([workspaceRecord('w', { path })], [terminalRecord('t', 'w', changes)]);
    await mount('t');
    expect(ptys.map((p) => p.cwd)).toEqual([cwd]);
    expect(widgets[0]).toMatchObject({ fontSize: 13 });
    expect(widgets[0].host).not.toBeNull();
    expect(ptys[0].sizes).toEqual([{ rows: 24, cols: 80 }]);
    expect(useTerminalViewStore.getState().loading.size).toBe(0);
    expect(registry.ptyIdOf('t')).toBe(0);
  });

  it('waits for the host element, and starts one shell however often it is asked', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w')]);
    registry.syncAll();
    await flush();
    expect(ptys).toHaveLength(0);
    registry.setHost('t', document.createElement('div'));
    registry.syncAll();
    registry.syncAll();
    await flush();
    registry.syncAll();
    await flush();
    expect(ptys).toHaveLength(1);
  });

  it('a failed start is logged, leaves no terminal, and is tried again', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w')]);
    fb.failing.set('pty_create', 'No such file or directory (os error 2)');
    await mount('t');
    expect(err).toHaveBeenCalledWith('Failed to create terminal:', 'No such file or directory (os error 2)');
    expect(registry.hasInstance('t')).toBe(false);
    expect(useTerminalViewStore.getState().loading.size).toBe(0);
    fb.failing.delete('pty_create');
    registry.syncAll();
    await flush();
    expect(registry.hasInstance('t')).toBe(true);
    err.mockRestore();
  });

  it('types the initial command once, 500 ms after the shell starts, then clears it', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w', { initCommand: 'openspec init' })]);
    await mount('t');
    await vi.advanceTimersByTimeAsync(499);
    expect(ptys[0].input).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(ptys[0].input).toEqual(['openspec init\n']);
    expect(session('t')).toMatchObject({ agentStatus: 'running' });
    expect(session('t').initCommand).toBeUndefined();
    registry.syncAll();
    await vi.advanceTimersByTimeAsync(1000);
    expect(ptys[0].input).toEqual(['openspec init\n']);
  });

  it('a command set on a live terminal is typed at the next pass, again after a failed write', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w')]);
    await mount('t');
    useSessionStore.getState().setSessionInitCommand('t', 'openspec init');
    fb.failing.set('pty_write', 'write failed');
    registry.syncAll();
    await flush();
    expect(session('t').initCommand).toBe('openspec init');
    fb.failing.delete('pty_write');
    registry.syncAll();
    await flush();
    expect(ptys[0].input).toEqual(['openspec init\n']);
    expect(session('t').initCommand).toBeUndefined();
  });
});

describe('a terminal kept by the backend across a reload', () => {
  const kept = (changes: Partial<AttachedSession> = {}): AttachedSession => ({
    id: 7,
    screen: '\x1b[1mkept screen\x1b[0m\r\n$ ',
    rows: 10,
    cols: 40,
    cwd: '/ws',
    ended: false,
    exitCode: null,
    ...changes,
  });

  it('a new shell starts at the widget size', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w')]);
    widgets.length = 0;
    await mount('t');
    expect(ptys[0].created).toEqual({ rows: 24, cols: 80 });
  });

  it('draws the kept screen at its own size, then fits it to the pane, without passing it through the filter', async () => {
    const filter = vi.fn((_id: string, chunk: string) => chunk);
    hooks.outputFilter = filter;
    const judged: (readonly string[])[] = [];
    hooks.screenChanged = (_id, screen) => judged.push(screen.lines);
    const resized: { id: number; rows: number; cols: number }[] = [];
    fb.on('pty_attach', () => kept());
    fb.on('pty_resize', (args) => {
      resized.push(args);
      return null;
    });
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w')]);
    await mount('t');
    expect(ptys).toHaveLength(0); // no new shell
    expect(registry.ptyIdOf('t')).toBe(7);
    expect(widgets[0].resized).toEqual([{ cols: 40, rows: 10 }]);
    expect(widgets[0].written.startsWith(kept().screen)).toBe(true);
    expect(resized).toEqual([{ id: 7, rows: 24, cols: 80 }]);
    expect(filter).not.toHaveBeenCalledWith('t', expect.stringContaining('kept screen'));
    // The agent's state is judged on the screen as it is now.
    expect(judged[0]).toContain('\x1b[1mkept screen\x1b[0m');
  });

  it('a kept terminal in another folder is closed and a new shell starts', async () => {
    const closed: number[] = [];
    fb.on('pty_attach', () => kept({ cwd: '/elsewhere' }));
    fb.on('pty_close', ({ id }) => {
      closed.push(id);
      return null;
    });
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w')]);
    await mount('t');
    expect(closed).toEqual([7]);
    expect(registry.ptyIdOf('t')).toBe(0);
  });

  it('an ended shell is said so, and "New shell" starts another in the same widget', async () => {
    const listeners = new Map<string, Set<(payload: unknown) => void>>();
    window.__KELVRA__ = {
      listeners,
      emit: (event, payload) => listeners.get(event)?.forEach((fn) => fn(payload)),
    };
    try {
      fb.on('pty_attach', () => kept({ ended: true, exitCode: 3 }));
      registry.start();
      model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w'), terminalRecord('u', 'w')]);
      await mount('t');
      expect(useTerminalViewStore.getState().ended.get('t')).toBe(3);

      await registry.newShell('t');
      expect(useTerminalViewStore.getState().ended.has('t')).toBe(false);
      expect(registry.ptyIdOf('t')).toBe(0);
      expect(ptys[0]).toMatchObject({ cwd: '/ws', created: { rows: 24, cols: 80 } });
      expect(widgets).toHaveLength(1); // the same widget, with what it showed
      ptys[0].output = 'fresh prompt$ ';
      await vi.advanceTimersByTimeAsync(1600);
      expect(widgets[0].written).toContain('kept screen');
      expect(widgets[0].written).toContain('fresh prompt$ ');

      // The backend says the new shell ended by a signal.
      window.__KELVRA__.emit('pty-exit', { id: 0, exitCode: null });
      expect(useTerminalViewStore.getState().ended.get('t')).toBeNull();
    } finally {
      delete window.__KELVRA__;
    }
  });
});

describe('input and output', () => {
  it('a line ending opens the agent run first only in a terminal with a known agent', async () => {
    hooks.hasKnownAgent = (id) => id === 'agent';
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('agent', 'w'), terminalRecord('plain', 'w')]);
    await mount('agent', 'plain');
    widgets[0].type('\x1b[Afix it\r');
    widgets[1].type('ls\r');
    widgets[0].type('x');
    await flush();
    // A line the keys do not tell (history recalled) waits for the echo before it (none
    // comes here: at most ECHO_WAIT_MS); the plain terminal's line goes at once.
    expect(hooks.runStart).not.toHaveBeenCalled();
    expect(ptys[1].input).toEqual(['ls\r']);
    await vi.advanceTimersByTimeAsync(ECHO_WAIT_MS);
    expect(hooks.runStart).toHaveBeenCalledTimes(1);
    // The run start reads the prompt from the screen as it stood when the line ended.
    expect(hooks.runStart).toHaveBeenCalledWith('agent', expect.objectContaining({ visible: true }), null);
    expect(ptys[0].input).toEqual(['\x1b[Afix it\r', 'x']);
    expect(ptys[1].input).toEqual(['ls\r']);
    expect([...useTerminalViewStore.getState().restoreHidden].sort()).toEqual(['agent', 'plain']);
  });

  it('draws filtered output and saves the text 1.5 s later, titled by the prompt in an agent terminal', async () => {
    hooks.outputFilter = (_id, chunk) => chunk.replace('MARKER', '');
    const screens: string[][] = [];
    hooks.screenChanged = (_id, screen) => screens.push([...screen.lines]);
    hooks.agentLabel = (type) => (type === 'claude' ? 'Claude Code' : type);
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w', { agentType: 'claude', title: 'Claude Code' })]);
    await mount('t');
    ptys[0].output = 'welcome MARKER\r\n> fix the tests\r\n';
    registry.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(widgets[0].written).toBe('welcome \r\n> fix the tests\r\n');
    // Each parsed write hands its screen to the hooks.
    expect(screens.at(-1)?.slice(0, 2)).toEqual(['welcome', '> fix the tests']);
    await vi.advanceTimersByTimeAsync(1399);
    expect(session('t').previousScrollback).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(session('t')).toMatchObject({
      previousScrollback: 'welcome\n> fix the tests',
      lastPrompt: 'fix the tests',
      title: 'Claude Code: fix the tests',
      agentStatus: 'resumable',
    });
  });
});

describe('"Restore"', () => {
  const saved = 'e2e$ echo hi\nhi';

  it('keeps the earlier text while it is on offer, then shows it and types the resume command', async () => {
    hooks.resumeCommand = (s, folder) => `${s.agentType} --continue ${folder}`;
    model(
      [workspaceRecord('w', { path: '/ws' })],
      [terminalRecord('t', 'w', { agentType: 'opencode', previousScrollback: saved, sourcePath: '/src' })],
    );
    await mount('t');
    expect(useTerminalViewStore.getState().restoreOffered.has('t')).toBe(true);
    // The fresh shell's prompt does not replace the text "Restore" offers.
    ptys[0].output = 'fresh$ ';
    registry.start();
    await vi.advanceTimersByTimeAsync(3000);
    expect(session('t').previousScrollback).toBe(saved);

    registry.restore('t');
    await flush();
    expect(widgets[0].written).toBe(
      'fresh$ \r\n\x1b[2m── Previous session ──\r\ne2e$ echo hi\r\nhi\r\n── Live session ──\x1b[0m\r\n',
    );
    expect(ptys[0].input).toEqual(['opencode --continue /src\n']);
    expect(useTerminalViewStore.getState().restoreHidden.has('t')).toBe(true);
    // From now on the live text is captured again.
    await vi.advanceTimersByTimeAsync(1500);
    expect(session('t').previousScrollback).toContain('fresh$');
  });

  it('types nothing for an agent without a resume command', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('t', 'w', { agentType: 'amp', previousScrollback: saved })]);
    await mount('t');
    registry.restore('t');
    await flush();
    expect(widgets[0].written).toContain('── Previous session ──');
    expect(ptys[0].input).toEqual([]);
  });
});

describe('ending terminals', () => {
  it('a removed record drops its bookkeeping and closes its shell', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    await mount('a', 'b');
    useSessionStore.getState().removeSession('a');
    registry.syncAll();
    await flush();
    expect(hooks.terminalRemoved).toHaveBeenCalledWith('a');
    expect(ptys.map((p) => p.closed)).toEqual([true, false]);
    expect(widgets.map((w) => w.isDisposed)).toEqual([true, false]);
  });

  it('moving to another folder saves the text, closes the old shell and starts one there', async () => {
    model([workspaceRecord('w', { multiSource: true })], [terminalRecord('t', 'w', { sourcePath: '/one' })]);
    await mount('t');
    ptys[0].output = 'old output';
    registry.start();
    await vi.advanceTimersByTimeAsync(100);
    await registry.moveToFolder('t', '/two');
    await flush();
    expect(session('t')).toMatchObject({ sourcePath: '/two', previousScrollback: 'old output' });
    expect(ptys.map((p) => [p.cwd, p.closed])).toEqual([
      ['/one', true],
      ['/two', false],
    ]);
  });

  it('stopping the view saves every text and closes every shell', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    await mount('a', 'b');
    widgets[0].write('text of a');
    registry.stop();
    await flush();
    expect(session('a').previousScrollback).toBe('text of a');
    expect(ptys.every((p) => p.closed)).toBe(true);
  });
});

describe('sizes, focus and renderers', () => {
  it('a font-size change reaches every shown widget and its shell in the next task, a hidden one when it is shown', async () => {
    model(
      [workspaceRecord('w1', { path: '/1' }), workspaceRecord('w2', { path: '/2' })],
      [terminalRecord('a', 'w1'), terminalRecord('b', 'w1'), terminalRecord('c', 'w2')],
    );
    await mount('a', 'b', 'c');
    registry.start();
    await flush();
    for (const w of widgets) w.size = { cols: 100, rows: 30 };
    const palettes = widgets.map((w) => w.palettes);
    // Steps queued in one go (a held key): the terminals take the last size, once.
    const resizes = ptys[0].sizes.length;
    useTerminalFontStore.setState({ fontSize: 14 });
    useTerminalFontStore.setState({ fontSize: 20 });
    await flush();
    expect(ptys[0].sizes.length).toBe(resizes + 1);
    expect(widgets.map((w) => w.fontSize)).toEqual([20, 20, 13]);
    expect(ptys.map((p) => p.sizes.at(-1))).toEqual([
      { rows: 30, cols: 100 },
      { rows: 30, cols: 100 },
      { rows: 24, cols: 80 },
    ]);
    // The colours stay as they are: nothing to apply again.
    expect(widgets.map((w) => w.palettes)).toEqual(palettes);
    useTerminalViewStore.getState().setSelectedWorkspace('w2');
    registry.selectionChanged();
    await flush();
    expect(widgets[2].fontSize).toBe(20);
    expect(ptys[2].sizes.at(-1)).toEqual({ rows: 30, cols: 100 });
  });

  it('a theme change repaints every widget', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    await mount('a', 'b');
    registry.start();
    const before = widgets.map((w) => w.palettes);
    useSettingsStore.setState({ themePreset: 'ayu-light' });
    expect(widgets.map((w, i) => w.palettes - before[i])).toEqual([1, 1]);
  });

  it('the newly active terminal takes the focus at once, and again in the next task when the page took it', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    await mount('a', 'b');
    registry.start();
    useSessionStore.getState().setActiveSession('b');
    expect(widgets.map((w) => w.focused)).toEqual([0, 1]);
    await flush();
    expect(widgets.map((w) => w.focused)).toEqual([0, 2]);
  });

  it('a terminal made active before its widget exists takes the keyboard once it does', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w')]);
    await mount('a');
    registry.start();
    useSessionStore.getState().addSession('w', '/ws');
    const b = useSessionStore.getState().activeSessionId!;
    await vi.advanceTimersByTimeAsync(100);
    await mount(b);
    expect(widgets.map((w) => w.focused)).toEqual([0, 1]);
  });

  it('a new widget leaves the keyboard where the user put it meanwhile, or with a newer active terminal', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w')]);
    await mount('a');
    registry.start();
    const field = document.body.appendChild(document.createElement('input'));
    const b = useSessionStore.getState().addSession('w', '/ws').id;
    field.focus();
    await mount(b);
    field.remove();
    const c = useSessionStore.getState().addSession('w', '/ws').id;
    useSessionStore.getState().setActiveSession('a');
    await mount(c);
    await vi.advanceTimersByTimeAsync(100);
    expect(widgets.map((w) => w.focused > 0)).toEqual([true, false, false]);
  });

  it('the active terminal has the keyboard from the start', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    useSessionStore.setState({ activeSessionId: 'b' });
    registry.start();
    await mount('a', 'b');
    expect(widgets.map((w) => w.focused)).toEqual([0, 1]);
  });

  it("selecting a workspace gives its active terminal the keyboard", async () => {
    model(
      [workspaceRecord('w1', { path: '/1' }), workspaceRecord('w2', { path: '/2' })],
      [terminalRecord('a', 'w1'), terminalRecord('b', 'w2')],
    );
    await mount('a', 'b');
    useSessionStore.setState({ activeSessionId: 'b' });
    registry.start();
    useWorkspaceStore.getState().setActiveWorkspace('w2');
    expect(widgets.map((w) => w.focused > 0)).toEqual([false, true]);
  });

  it.each([
    ['the active terminal takes the keyboard of a closed dialog', 'w', [0, 1], false],
    ['not when it belongs to another workspace than the shown one', 'other', [0, 0], true],
  ] as const)('%s', async (_name, activeWorkspace, focused, buttonFocused) => {
    model([workspaceRecord('w', { path: '/ws' }), workspaceRecord('other')], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    await mount('a', 'b');
    useSessionStore.setState({ activeSessionId: 'b' });
    useWorkspaceStore.setState({ activeWorkspaceId: activeWorkspace });
    registry.start();
    await vi.advanceTimersByTimeAsync(100);
    widgets.forEach((w) => (w.focused = 0));
    const opener = document.body.appendChild(document.createElement('button'));
    returnKeyboard(opener);
    expect(widgets.map((w) => w.focused)).toEqual(focused);
    expect(document.activeElement === opener).toBe(buttonFocused);
    opener.remove();
  });

  it('only the active terminal draws in every frame; the others at their slower pace', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w'), terminalRecord('c', 'w')]);
    useSessionStore.setState({ activeSessionId: 'a' });
    registry.start();
    await mount('a', 'b', 'c');
    expect(widgets.map((w) => w.paced)).toEqual([false, true, true]);
    useSessionStore.getState().setActiveSession('c');
    expect(widgets.map((w) => w.paced)).toEqual([true, true, false]);
  });

  it('a widget is told it is behind while its output comes faster than it takes it in', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w')]);
    await mount('a');
    // The widget parses only when the test says so.
    const pending: (() => void)[] = [];
    widgets[0].write = (_text, parsed) => {
      if (parsed) pending.push(parsed);
    };
    const parseAll = () => {
      while (pending.length > 0) pending.shift()!();
    };
    expect(widgets[0].behind()).toBe(false);
    // More than a read's worth waits to be parsed.
    ptys[0].output = 'x'.repeat(READ_PIECE + 1000);
    registry.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(pending.length).toBeGreaterThan(0);
    expect(widgets[0].behind()).toBe(true);
    parseAll();
    expect(widgets[0].behind()).toBe(false);
    // Full reads one after another (more waits in the backend), though the widget keeps up:
    // behind from the second full read on, until a read brings less.
    widgets[0].write = (_text, parsed) => {
      seen.push(widgets[0].behind());
      parsed?.();
    };
    const seen: boolean[] = [];
    fb.on('pty_read', () => {
      const data = ptys[0].output.slice(0, FULL_READ);
      ptys[0].output = ptys[0].output.slice(FULL_READ);
      return { seq: data ? ptys[0].seq++ : 0, data };
    });
    ptys[0].output = 'y'.repeat(4 * FULL_READ + 10);
    await vi.advanceTimersByTimeAsync(1500);
    expect(ptys[0].output).toBe('');
    expect(seen[0]).toBe(false); // one large read alone: a full-screen redraw
    expect(seen).toContain(true);
    expect(seen.at(-1)).toBe(false);
    expect(widgets[0].behind()).toBe(false);
  });

  it('a terminal parses in short turns only while the user types in another one', async () => {
    model([workspaceRecord('w', { path: '/ws' })], [terminalRecord('a', 'w'), terminalRecord('b', 'w')]);
    await mount('a', 'b');
    expect([registry.typingElsewhere('a'), registry.typingElsewhere('b')]).toEqual([false, false]);
    registry.input('a', 'x');
    expect([registry.typingElsewhere('a'), registry.typingElsewhere('b')]).toEqual([false, true]);
    await vi.advanceTimersByTimeAsync(TYPING_MS);
    expect([registry.typingElsewhere('a'), registry.typingElsewhere('b')]).toEqual([false, false]);
  });

  it('only terminals of the selected workspace hold the WebGL renderer', async () => {
    model(
      [workspaceRecord('w1', { path: '/1' }), workspaceRecord('w2', { path: '/2' })],
      [terminalRecord('a', 'w1'), terminalRecord('b', 'w2')],
    );
    registry.start();
    await mount('a', 'b');
    await flush();
    expect(widgets.map((w) => w.hasWebgl)).toEqual([true, false]);
    useTerminalViewStore.getState().setSelectedWorkspace('w2');
    registry.selectionChanged();
    await flush();
    expect(widgets.map((w) => w.hasWebgl)).toEqual([false, true]);
  });
});
