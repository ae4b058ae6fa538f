import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useLayoutStore } from '../layout/layoutStore';
import { useActivityStore, type ActivityItem } from '../stores/activityStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { useTerminalViewStore } from '../terminal/viewStore';
import { markReadWhenWorkspaceDeleted, missingTarget, openActivityItem, TERMINAL_CLOSED, WORKSPACE_DELETED } from './openItem';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let ws = '';
let other = '';
let term = '';

beforeEach(() => {
  useWorkspaceStore.setState({ workspaces: [], activeWorkspaceId: null });
  useSessionStore.setState({ sessions: [], activeSessionId: null });
  useActivityStore.setState({ items: [] });
  useRunSignalsStore.setState(useRunSignalsStore.getInitialState(), true);
  useTerminalViewStore.setState({ focusRequest: null });
  ws = useWorkspaceStore.getState().createWorkspace({ name: 'P', path: '/p' }).id;
  other = useWorkspaceStore.getState().createWorkspace({ name: 'Q', path: '/q' }).id;
  term = useSessionStore.getState().addSession(ws).id;
  useWorkspaceStore.getState().setActiveWorkspace(other);
  useSessionStore.getState().setActiveSession(null);
});

function add(fields: Partial<ActivityItem>): ActivityItem {
  return useActivityStore.getState().addActivity({
    kind: 'terminal-completed',
    workspaceId: ws,
    workspaceName: 'P',
    sessionId: term,
    agentLabel: 'Codex',
    rootPath: '/p',
    ...fields,
  });
}

describe('opening feed items', () => {
  it('switches to the workspace and puts the keyboard focus into the terminal', () => {
    const item = add({ kind: 'file-modified', relativePath: 'src/a.ts' });
    openActivityItem(item);
    expect(useWorkspaceStore.getState().activeWorkspaceId).toBe(ws);
    expect(useSessionStore.getState().activeSessionId).toBe(term);
    expect(useTerminalViewStore.getState().focusRequest).toEqual({ terminalId: term });
    expect(useRunSignalsStore.getState().fileNavigationRequest).toMatchObject({ rootPath: '/p', relativePath: 'src/a.ts' });
    expect(useActivityStore.getState().items[0].read).toBe(true);
  });

  it.each([
    ['a deleted workspace', () => useWorkspaceStore.getState().deleteWorkspace(ws), WORKSPACE_DELETED],
    ['a closed terminal', () => useSessionStore.getState().removeSession(term), TERMINAL_CLOSED],
  ])('an item of %s says so and leads nowhere that no longer exists', (_name, remove, notice) => {
    const item = add({});
    remove();
    expect(missingTarget(item, useWorkspaceStore.getState(), useSessionStore.getState())).toBe(notice);
    useLayoutStore.getState().showPanel('activity');
    openActivityItem(item);
    // The feed stays open on the row that tells why nothing opened.
    expect(useLayoutStore.getState().openPanel).toBe('activity');
    expect(useActivityStore.getState().items[0].read).toBe(true);
    expect(useSessionStore.getState().activeSessionId).toBeNull();
    expect(useTerminalViewStore.getState().focusRequest).toBeNull();
    expect(useWorkspaceStore.getState().activeWorkspaceId).toBe(notice === WORKSPACE_DELETED ? other : ws);
  });

  it('deleting a workspace marks its items read, and only its items', () => {
    const stop = markReadWhenWorkspaceDeleted();
    try {
      add({});
      add({ workspaceId: other, workspaceName: 'Q', sessionId: undefined });
      useWorkspaceStore.getState().deleteWorkspace(ws);
      expect(useActivityStore.getState().items.map((i) => [i.workspaceName, i.read])).toEqual([
        ['Q', false],
        ['P', true],
      ]);
    } finally {
      stop();
    }
  });
});
