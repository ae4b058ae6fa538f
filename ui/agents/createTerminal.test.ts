import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { useLayoutStore } from '../layout/layoutStore';
import { createFakeBackend, settle, useFakeBackend } from '../stores/fakeBackend.testutil';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { findAgent } from './catalog';
import { createTerminalFromCatalog } from './createTerminal';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

const agent = (id: string) => findAgent(id)!;

beforeEach(() => {
  useFakeBackend(invoke, createFakeBackend());
  useWorkspaceStore.setState(useWorkspaceStore.getInitialState(), true);
  useSessionStore.setState(useSessionStore.getInitialState(), true);
  useLayoutStore.setState({ openPanel: 'agentPicker' });
});

function workspace(path: string | undefined, multiSource = false) {
  return useWorkspaceStore.getState().addWorkspace({ name: 'W', path, multiSource });
}

describe('creating a terminal from the catalog', () => {
  it('starts OpenCode with the quoted workspace path, running, and closes the picker', () => {
    const w = workspace('/srv/my app');
    const s = createTerminalFromCatalog(agent('opencode'), false);
    expect(s).toMatchObject({
      workspaceId: w.id,
      title: 'OpenCode',
      sourcePath: '/srv/my app',
      initCommand: "opencode '/srv/my app'",
      agentType: 'opencode',
      agentCommand: "opencode '/srv/my app'",
      agentStatus: 'running',
      autoResume: true,
    });
    expect(useSessionStore.getState().activeSessionId).toBe(s!.id);
    expect(useLayoutStore.getState().openPanel).toBeNull();
  });

  it('in a workspace with several source folders OpenCode gets no path', () => {
    workspace('/srv/a', true);
    const s = createTerminalFromCatalog(agent('opencode'), false)!;
    expect(s.initCommand).toBe('opencode');
    expect(s.sourcePath).toBeUndefined();
  });

  it('resume latest types the resume line where there is one, else the start line', () => {
    workspace('/w');
    expect(createTerminalFromCatalog(agent('codex'), true)?.initCommand).toBe('codex resume --last');
    const amp = createTerminalFromCatalog(agent('amp'), true)!;
    expect(amp).toMatchObject({ initCommand: 'amp', agentCommand: 'amp', autoResume: false, agentStatus: 'running' });
  });

  it('a plain shell is "Terminal N+1", idle, without a command line, and is saved', async () => {
    const w = workspace('/w');
    createTerminalFromCatalog(agent('claude'), false);
    createTerminalFromCatalog(agent('gemini'), false);
    const s = createTerminalFromCatalog(agent('shell'), true)!;
    expect(s.title).toBe('Terminal 3');
    expect(s.agentStatus).toBe('idle');
    expect(s.autoResume).toBe(false);
    expect(s.agentType).toBe('shell');
    expect('initCommand' in JSON.parse(JSON.stringify(s))).toBe(false);
    expect('agentCommand' in JSON.parse(JSON.stringify(s))).toBe(false);
    await settle();
    const saved = vi.mocked(invoke).mock.calls.filter(([cmd]) => cmd === 'save_terminals');
    const last = JSON.parse((saved.at(-1)![1] as unknown as { data: string }).data);
    expect(last.sessions.map((x: { title: string; workspaceId: string }) => [x.title, x.workspaceId])).toEqual([
      ['Claude Code', w.id],
      ['Gemini CLI', w.id],
      ['Terminal 3', w.id],
    ]);
  });

  it('counts only the active workspace\'s terminals for the shell title', () => {
    workspace('/a');
    createTerminalFromCatalog(agent('shell'), false);
    workspace('/b');
    expect(createTerminalFromCatalog(agent('shell'), false)?.title).toBe('Terminal 1');
  });

  it('does nothing without an active workspace; the picker stays open', () => {
    expect(createTerminalFromCatalog(agent('claude'), false)).toBeNull();
    expect(useSessionStore.getState().sessions).toEqual([]);
    expect(useLayoutStore.getState().openPanel).toBe('agentPicker');
  });
});
