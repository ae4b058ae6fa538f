import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listen } from '../bridge/events';
import { invoke } from '../bridge/ipc';
import { useActivityStore } from '../stores/activityStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import type { TerminalScreen } from '../terminal/screen';
import { agentEvent, filterOutput, resetAgentRuns, screenChanged, SETTLE_MS, startAgentRun } from './agentRuns';
import { startDesktopNotifications } from './notifications';

vi.mock('../bridge/ipc', () => ({
  invoke: vi.fn(),
  isDesktop: vi.fn(() => true),
}));
vi.mock('../bridge/events', () => ({ listen: vi.fn(() => () => {}) }));

const notified = () => vi.mocked(invoke).mock.calls.filter(([cmd]) => cmd === 'notify_desktop');
let stop: () => void = () => {};
let focused = false;

function agentTerminal(): string {
  const ws = useWorkspaceStore.getState().createWorkspace({ name: 'Proj', path: '/p' });
  return useSessionStore.getState().addSession(ws.id, undefined, undefined, { agentType: 'claude' }).id;
}

// Claude Code's screen once a response is over: its closing line and its footer.
const DONE_LINES = ['● Done.', '', '✻ Thought for 9s', '❯ ', '  ⏵⏵ accept edits on (shift+tab to cycle)'];
const doneScreen: TerminalScreen = { lines: DONE_LINES, title: '', visible: true, typedText: (row) => DONE_LINES[row] ?? '' };

/** The agent prints its waiting screen and stays quiet for the settle time. */
async function showDone(id: string) {
  filterOutput(id, 'Done.');
  screenChanged(id, doneScreen);
  await vi.advanceTimersByTimeAsync(SETTLE_MS);
}

async function finishRun(id: string) {
  await startAgentRun(id);
  vi.advanceTimersByTime(45_000 - SETTLE_MS);
  await showDone(id);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(invoke).mockReset();
  vi.mocked(invoke).mockImplementation((async (cmd: string) => (cmd === 'project_file_snapshot' ? [] : null)) as never);
  vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  focused = false;
  useWorkspaceStore.setState({ workspaces: [], activeWorkspaceId: null });
  useSessionStore.setState({ sessions: [], activeSessionId: null });
  useActivityStore.setState({ items: [] });
  useRunSignalsStore.setState(useRunSignalsStore.getInitialState(), true);
  useActivityStore.getState().updateSettings({ desktopNotifications: true, includeTerminalCompletions: true });
  resetAgentRuns();
  stop = startDesktopNotifications();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('desktop notifications', () => {
  it('notifies once per finished run while the window is in the background', async () => {
    const id = agentTerminal();
    await finishRun(id);
    expect(notified()).toHaveLength(1);
    const item = useActivityStore.getState().items.find((i) => i.kind === 'terminal-completed')!;
    expect(notified()[0][1]).toEqual({ title: 'Proj - Claude Code finished', body: '45s', tag: item.id, actions: null });
    // The agent's redraws after the response add nothing.
    await showDone(id);
    expect(notified()).toHaveLength(1);
  });

  it('stays quiet when focused, when turned off, and for runs the page did not see start', async () => {
    const id = agentTerminal();
    focused = true;
    await finishRun(id);
    focused = false;
    useActivityStore.getState().updateSettings({ desktopNotifications: false });
    await finishRun(id);
    useActivityStore.getState().updateSettings({ desktopNotifications: true });
    await startAgentRun(id); // clears the completed flag, then a restart of the page loses the run
    resetAgentRuns();
    await showDone(id);
    expect(notified()).toHaveLength(0);
  });

  it('a click on the notification opens its feed item', async () => {
    const id = agentTerminal();
    await finishRun(id);
    const item = useActivityStore.getState().items[0];
    const onClick = vi.mocked(listen).mock.calls.find(([event]) => event === 'notification-activated')![1];
    useSessionStore.getState().setActiveSession(null);
    onClick({ tag: item.id });
    expect(useActivityStore.getState().items[0].read).toBe(true);
    expect(useSessionStore.getState().activeSessionId).toBe(id);
  });

  it('tells of a question the agent asks during a run, once, in the workspace and agent words', async () => {
    const id = agentTerminal();
    await startAgentRun(id);
    const lines = ['● Bash(rm -rf build)', ' Do you want to proceed?', ' ❯ 1. Yes', '   2. No', ' Esc to cancel'];
    const question: TerminalScreen = { lines, title: '', visible: true, typedText: (row) => lines[row] ?? '' };
    filterOutput(id, 'Do you want to proceed?');
    screenChanged(id, question);
    screenChanged(id, question);
    await vi.advanceTimersByTimeAsync(0);
    expect(notified()).toHaveLength(1);
    const item = useActivityStore.getState().items.find((i) => i.kind === 'needs-approval')!;
    expect(notified()[0][1]).toMatchObject({ title: 'Proj - Claude Code needs your approval', tag: item.id });
  });

  it('a question the agent waits on through its hook is answered from the notification', async () => {
    const id = agentTerminal();
    agentEvent(id, { id: 0, agent: 'claude', event: 'UserPromptSubmit', prompt: 'clean up' });
    agentEvent(id, { id: 0, agent: 'claude', event: 'PermissionRequest', tool: 'Bash', requestId: 42 });
    await vi.advanceTimersByTimeAsync(0);
    expect(notified()).toHaveLength(1);
    const { tag, actions } = notified()[0][1] as unknown as { tag: string; actions: string };
    expect(actions).toBe('allow,deny');
    const onClick = vi.mocked(listen).mock.calls.filter(([event]) => event === 'notification-activated').at(-1)![1];
    onClick({ tag, action: 'deny' });
    expect(vi.mocked(invoke)).toHaveBeenCalledWith('agent_event_answer', { requestId: 42, decision: 'deny' });
    // A second click on the same notification answers nothing more.
    onClick({ tag, action: 'allow' });
    expect(vi.mocked(invoke).mock.calls.filter(([cmd]) => cmd === 'agent_event_answer')).toHaveLength(1);
  });
});
