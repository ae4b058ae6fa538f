import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listen } from '../bridge/events';
import { invoke } from '../bridge/ipc';
import { useActivityStore } from '../stores/activityStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { filterOutput, resetAgentRuns, startAgentRun } from './agentRuns';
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

async function finishRun(id: string) {
  await startAgentRun(id);
  vi.advanceTimersByTime(45_000);
  filterOutput(id, 'Thought for 9s · accept edits on');
  await vi.advanceTimersByTimeAsync(0);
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
    expect(notified()[0][1]).toEqual({ title: 'Proj - Claude Code finished', body: '45s', tag: item.id });
    // The agent's redraws after the response add nothing.
    filterOutput(id, 'Thought for 9s · accept edits on');
    await vi.advanceTimersByTimeAsync(0);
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
    filterOutput(id, 'Thought for 9s · accept edits on');
    await vi.advanceTimersByTimeAsync(0);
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
});
