// The review panel without a project folder: in a workspace with several source folders it
// offers each terminal's folder to review and "Choose source path" for a terminal without
// one, so the panel, lying over the terminals, is never a dead end.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { useLayoutStore } from '../layout/layoutStore';
import { activeProjectOf } from '../stores/activeProject';
import { createFakeBackend, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { terminalRecord, workspaceRecord } from '../stores/records.testutil';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import type { TerminalRegistry } from '../terminal/registry';
import { TerminalRegistryContext } from '../terminal/registryContext';
import { MULTI_SOURCE_HINT, NoSourcePath, SINGLE_SOURCE_HINT } from './NoSourcePath';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

let fb: FakeBackend;
let moveToFolder: ReturnType<typeof vi.fn>;

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  moveToFolder = vi.fn((id: string, folder: string) => {
    useSessionStore.getState().updateSessionSourcePath(id, folder);
    return Promise.resolve();
  });
  useLayoutStore.setState({ openPanel: null });
  useWorkspaceStore.setState({
    workspaces: [workspaceRecord('multi', { multiSource: true }), workspaceRecord('single'), workspaceRecord('empty', { multiSource: true })],
    activeWorkspaceId: 'multi',
  });
  useSessionStore.setState({
    sessions: [
      terminalRecord('t1', 'multi', { title: 'Terminal 1' }),
      terminalRecord('t2', 'multi', { title: 'Terminal 2', sourcePath: '/src/api' }),
      terminalRecord('other', 'single', { title: 'Elsewhere', sourcePath: '/x' }),
    ],
    activeSessionId: 't1',
  });
});
afterEach(cleanup);

function renderState() {
  const registry = { moveToFolder } as unknown as TerminalRegistry;
  render(
    <TerminalRegistryContext.Provider value={registry}>
      <NoSourcePath />
    </TerminalRegistryContext.Provider>,
  );
}

const rootNow = () => {
  const w = useWorkspaceStore.getState();
  const s = useSessionStore.getState();
  return activeProjectOf(w.workspaces, w.activeWorkspaceId, s.sessions, s.activeSessionId).rootPath;
};
const row = (id: string) => document.querySelector<HTMLElement>(`[data-review-terminal="${id}"]`)!;

describe('review panel without a source path', () => {
  it('lists the terminals of the workspace with their folders; "Review" makes one the active terminal', () => {
    renderState();
    expect(screen.getByText(MULTI_SOURCE_HINT)).toBeTruthy();
    const rows = screen.getAllByRole('listitem').map((li) => li.textContent);
    expect(rows).toEqual(['Terminal 1 · active terminalNo source pathChoose source path', 'Terminal 2apiReview']);

    fireEvent.click(within(row('t2')).getByRole('button', { name: 'Review api (Terminal 2)' }));
    expect(useSessionStore.getState().activeSessionId).toBe('t2');
    expect(rootNow()).toBe('/src/api');
  });

  it('"Choose source path" picks a folder and moves the terminal there, as its title row does', async () => {
    fb.on('pick_folder', () => '/src/web');
    useSessionStore.getState().setActiveSession('t2');
    renderState();
    fireEvent.click(within(row('t1')).getByRole('button', { name: 'Choose source path' }));
    await waitFor(() => expect(moveToFolder).toHaveBeenCalledWith('t1', '/src/web'));
    expect(fb.calls.find((c) => c.cmd === 'pick_folder')?.args).toEqual({ title: 'Select Source Path' });
    expect(useSessionStore.getState().activeSessionId).toBe('t1');
    expect(rootNow()).toBe('/src/web');
  });

  it('a cancelled picker changes nothing', async () => {
    fb.on('pick_folder', () => null);
    renderState();
    fireEvent.click(within(row('t1')).getByRole('button', { name: 'Choose source path' }));
    await waitFor(() => expect(within(row('t1')).getByRole('button', { name: 'Choose source path' })).toBeTruthy());
    expect(fb.calls.some((c) => c.cmd === 'pick_folder')).toBe(true);
    expect(moveToFolder).not.toHaveBeenCalled();
    expect(useSessionStore.getState().activeSessionId).toBe('t1');
  });

  it('a workspace without terminals offers the agent picker', () => {
    useWorkspaceStore.getState().setActiveWorkspace('empty');
    renderState();
    fireEvent.click(screen.getByRole('button', { name: 'Choose AI Agent' }));
    expect(useLayoutStore.getState().openPanel).toBe('agentPicker');
  });

  it('a workspace with one folder and no path only says so', () => {
    useWorkspaceStore.getState().setActiveWorkspace('single');
    renderState();
    expect(screen.getByText(SINGLE_SOURCE_HINT)).toBeTruthy();
    expect(screen.queryAllByRole('button')).toEqual([]);
  });
});
