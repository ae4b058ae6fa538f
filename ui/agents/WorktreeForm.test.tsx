import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { AgentDetection, GitLensWorktree } from '../bridge/types';
import { useLayoutStore } from '../layout/layoutStore';
import { createFakeBackend, projectStatus, settle, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useSessionStore } from '../stores/sessionStore';
import { repairWorkspacesDocument, serializeWorkspaces, useWorkspaceStore } from '../stores/workspaceStore';
import { AgentPicker } from './AgentPicker';
import { openAgentPicker, useAgentPickerOpen } from './pickerStore';
import { branchNameError, filesToCopy, folderInWorktree } from './worktreeAgent';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

const ROOT = '/home/u/app';
let backend: FakeBackend;

const worktree = (branch: string): GitLensWorktree => ({
  path: `/home/u/app-${branch.replace(/\//g, '-')}`,
  branch,
  head: 'abc1234',
  isCurrent: false,
  isBare: false,
  isDetached: false,
});

beforeEach(() => {
  backend = createFakeBackend();
  backend.on('agent_detect', ({ agentType }): AgentDetection => ({
    agentType,
    installed: agentType === 'claude',
    version: null,
    command: agentType,
    probeOutput: null,
  }));
  backend.on('project_status', ({ rootPath }) => projectStatus(rootPath));
  backend.on('git_lens_ignored_files', () => ['.env', '.env.local', 'config/secrets.json']);
  backend.on('git_lens_ensure_branch', () => true);
  backend.on('git_lens_ensure_worktree', ({ branchName }) => worktree(branchName));
  backend.on('git_lens_copy_into_worktree', () => null);
  useFakeBackend(invoke, backend);
  useWorkspaceStore.setState(useWorkspaceStore.getInitialState(), true);
  useSessionStore.setState(useSessionStore.getInitialState(), true);
  useRepositoryStore.setState({ statuses: {} });
  useLayoutStore.setState({ openPanel: null });
});
afterEach(cleanup);

const card = (id: string) => within(screen.getByTestId(`agent-card-${id}`));
const callsOf = (cmd: string) => backend.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

async function openPicker(workspace: { path?: string; multiSource?: boolean } = { path: ROOT }) {
  useWorkspaceStore.getState().createWorkspace({ name: 'App', ...workspace });
  render(<AgentPicker />);
  act(() => openAgentPicker());
  await waitFor(() => expect(screen.queryByText('Loading agents...')).toBeNull());
  await waitFor(() => expect(card('claude').queryByText('Installed')).toBeTruthy());
  await act(settle);
}

async function openForm(agentId = 'claude') {
  fireEvent.click(card(agentId).getByText('New worktree...'));
  return screen.findByLabelText('Branch name');
}

describe('the branch name check', () => {
  it.each([
    ['', 'Invalid branch name'],
    ['   ', 'Invalid branch name'],
    ['-b', 'Invalid branch name'],
    [' --force', 'Invalid branch name'],
    ['a\tb', 'Invalid branch name'],
    ['a\u0085b', 'Invalid branch name'],
    ['@', 'Invalid branch name'],
    ['feature/x', null],
    ['  feature/-x  ', null],
    ['fix ü', null],
  ])('%j gives %j', (name, error) => {
    expect(branchNameError(name)).toBe(error);
  });
});

describe('the folder in the worktree', () => {
  it.each([
    ['/w/app-x', '/home/u/app', '/home/u/app', '/w/app-x'],
    ['/w/app-x', '/home/u/app/web/client', '/home/u/app', '/w/app-x/web/client'],
    ['/w/app-x/', '/home/u/app/web', '/home/u/app', '/w/app-x/web'],
    // Not inside the root by its components, or unknown: the worktree itself.
    ['/w/app-x', '/home/u/apple', '/home/u/app', '/w/app-x'],
    ['/w/app-x', null, '/home/u/app', '/w/app-x'],
    ['/w/app-x', '/home/u/app/web', null, '/w/app-x'],
  ])('%s for %s in %s is %s', (wt, dir, root, folder) => {
    expect(folderInWorktree(wt, dir, root)).toBe(folder);
  });

  it('copies the remembered files still offered, and none without a choice', () => {
    expect(filesToCopy(undefined, ['.env'])).toEqual([]);
    expect(filesToCopy(['.env', 'gone.env'], ['.env', '.env.local'])).toEqual(['.env']);
    expect(filesToCopy([], ['.env'])).toEqual([]);
  });
});

describe('the remembered choice in the workspaces document', () => {
  it('keeps a list of texts in its place, and drops a damaged one so the user is asked again', () => {
    const base = { id: 'w', name: 'A', path: '/a', color: '#3b82f6', createdAt: 'x', updatedAt: 'x' };
    const doc = repairWorkspacesDocument({
      workspaces: [
        { ...base, worktreeCopyFiles: ['.env'] },
        { ...base, id: 'v', worktreeCopyFiles: '.env' },
        { ...base, id: 'u', worktreeCopyFiles: [1] },
        { ...base, id: 't' },
      ],
      activeWorkspaceId: 'w',
    });
    expect(doc.state.workspaces.map((w) => w.worktreeCopyFiles)).toEqual([['.env'], undefined, undefined, undefined]);
    const saved = JSON.parse(serializeWorkspaces(doc.state)) as { workspaces: Record<string, unknown>[] };
    expect(Object.keys(saved.workspaces[0])).toEqual([
      'id', 'name', 'path', 'multiSource', 'color', 'openspecInitRequested', 'worktreeCopyFiles', 'createdAt', 'updatedAt',
    ]);
    expect('worktreeCopyFiles' in saved.workspaces[3]).toBe(false);
  });
});

describe('"New worktree..." in the agent picker', () => {
  it.each([
    ['a folder in a Git repository', { path: ROOT }, true],
    ['a folder outside any repository', { path: '/plain' }, false],
    ['a workspace with several source folders', { multiSource: true }, false],
    ['a workspace without a folder', {}, false],
  ])('is offered for %s: %s', async (_name, workspace, offered) => {
    backend.on('project_status', ({ rootPath }) => projectStatus(rootPath, { isGitRepo: rootPath === ROOT }));
    await openPicker(workspace);
    expect(card('claude').queryByText('New worktree...') !== null).toBe(offered);
    expect(card('shell').queryByText('New worktree...') !== null).toBe(offered);
    // Never on a card without "Start".
    expect(card('codex').queryByText('New worktree...')).toBeNull();
  });

  it('is not offered when the repository status cannot be read', async () => {
    backend.failing.set('project_status', 'Project path is not a directory');
    await openPicker();
    expect(card('claude').queryByText('New worktree...')).toBeNull();
  });

  it('refuses a bad branch name with the branch operations\' text before calling the backend', async () => {
    await openPicker();
    const field = await openForm();
    await waitFor(() => expect(screen.getByText('.env.local')).toBeTruthy());
    fireEvent.change(field, { target: { value: ' -x' } });
    fireEvent.submit(field);
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid branch name');
    expect(callsOf('git_lens_ensure_branch')).toEqual([]);
    expect(useSessionStore.getState().sessions).toEqual([]);
  });

  it('makes the branch and worktree, copies the chosen files, remembers them and starts the agent there', async () => {
    await openPicker();
    const field = await openForm();
    expect(document.activeElement).toBe(field);
    // The first time, the ignored files are offered, none ticked.
    const env = await screen.findByRole('checkbox', { name: '.env' });
    expect((env as HTMLInputElement).checked).toBe(false);
    fireEvent.click(env);
    fireEvent.change(field, { target: { value: '  agent/one ' } });
    fireEvent.submit(field);
    await waitFor(() => expect(useSessionStore.getState().sessions).toHaveLength(1));

    expect(callsOf('git_lens_ensure_branch')).toEqual([{ rootPath: ROOT, branchName: 'agent/one' }]);
    expect(callsOf('git_lens_ensure_worktree')).toEqual([{ rootPath: ROOT, branchName: 'agent/one', isRemote: false }]);
    expect(callsOf('git_lens_copy_into_worktree')).toEqual([
      { rootPath: ROOT, worktreePath: '/home/u/app-agent-one', paths: ['.env'] },
    ]);
    expect(useSessionStore.getState().sessions[0]).toMatchObject({
      sourcePath: '/home/u/app-agent-one',
      initCommand: 'claude',
      title: 'Claude Code (agent/one)',
      agentType: 'claude',
      agentStatus: 'running',
    });
    // The workspace stays a one-folder workspace; the choice is remembered in it.
    expect(useWorkspaceStore.getState().workspaces[0]).toMatchObject({ path: ROOT, multiSource: false, worktreeCopyFiles: ['.env'] });
    expect(JSON.parse(backend.files.get('workspaces') ?? '{}').workspaces[0].worktreeCopyFiles).toEqual(['.env']);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('the next time uses the remembered choice without asking, and "Change" asks again', async () => {
    await openPicker();
    useWorkspaceStore.getState().updateWorkspace(useWorkspaceStore.getState().workspaces[0].id, {
      worktreeCopyFiles: ['.env.local', 'gone.env'],
    });
    const field = await openForm('shell');
    expect((await screen.findByTestId('worktree-copy-summary')).textContent).toContain(
      'Copied into the worktree: .env.local',
    );
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.change(field, { target: { value: 'two' } });
    fireEvent.submit(field);
    await waitFor(() => expect(useSessionStore.getState().sessions).toHaveLength(1));
    expect(callsOf('git_lens_copy_into_worktree')).toEqual([
      { rootPath: ROOT, worktreePath: '/home/u/app-two', paths: ['.env.local'] },
    ]);
    // A plain shell: no command typed, titled as the next terminal, with the branch.
    expect(useSessionStore.getState().sessions[0]).toMatchObject({
      sourcePath: '/home/u/app-two',
      title: 'Terminal 1 (two)',
      agentType: 'shell',
    });
    expect(useSessionStore.getState().sessions[0].initCommand).toBeUndefined();

    act(() => openAgentPicker());
    await waitFor(() => expect(card('claude').queryByText('New worktree...')).toBeTruthy());
    await openForm();
    fireEvent.click(await screen.findByText('Change'));
    expect((screen.getByRole('checkbox', { name: '.env.local' }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('checkbox', { name: '.env' }) as HTMLInputElement).checked).toBe(false);
  });

  it('copies nothing and offers no list when the repository ignores no files', async () => {
    backend.on('git_lens_ignored_files', () => []);
    await openPicker();
    const field = await openForm();
    await waitFor(() => expect(screen.queryByText('Looking for files Git ignores...')).toBeNull());
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.change(field, { target: { value: 'solo' } });
    fireEvent.submit(field);
    await waitFor(() => expect(useSessionStore.getState().sessions).toHaveLength(1));
    expect(callsOf('git_lens_copy_into_worktree')).toEqual([]);
    expect(useWorkspaceStore.getState().workspaces[0].worktreeCopyFiles).toBeUndefined();
  });

  it('shows the backend\'s error, adds no terminal and lets the user try again', async () => {
    backend.on('git_lens_ensure_worktree', () => Promise.reject("fatal: 'x' is already checked out at '/home/u/app'"));
    await openPicker();
    const field = await openForm();
    await screen.findByRole('checkbox', { name: '.env' });
    fireEvent.change(field, { target: { value: 'x' } });
    fireEvent.submit(field);
    expect((await screen.findByRole('alert')).textContent).toBe("fatal: 'x' is already checked out at '/home/u/app'");
    expect(useSessionStore.getState().sessions).toEqual([]);
    expect((screen.getByText('Create and start') as HTMLButtonElement).disabled).toBe(false);
    // "Back" returns to the cards.
    fireEvent.click(screen.getByText('Back'));
    expect(card('claude').getByText('Start')).toBeTruthy();
  });

  it('starts the terminal in the same subfolder of the worktree as the workspace\'s folder', async () => {
    const sub = `${ROOT}/web`;
    backend.on('project_status', ({ rootPath }) => projectStatus(rootPath, { gitRoot: ROOT }));
    backend.dirs.add('/home/u/app-sub/web');
    await openPicker({ path: sub });
    const field = await openForm();
    await screen.findByRole('checkbox', { name: '.env' });
    fireEvent.change(field, { target: { value: 'sub' } });
    fireEvent.submit(field);
    await waitFor(() => expect(useSessionStore.getState().sessions).toHaveLength(1));
    expect(useSessionStore.getState().sessions[0].sourcePath).toBe('/home/u/app-sub/web');
  });

  it('keeps the picker open while working, then closes it', async () => {
    let finish: (w: GitLensWorktree) => void = () => {};
    backend.on('git_lens_ensure_worktree', () => new Promise<GitLensWorktree>((r) => (finish = r)));
    function Open() {
      return <span data-testid="open">{String(useAgentPickerOpen())}</span>;
    }
    render(<Open />);
    await openPicker();
    const field = await openForm();
    await screen.findByRole('checkbox', { name: '.env' });
    fireEvent.change(field, { target: { value: 'slow' } });
    fireEvent.submit(field);
    expect(await screen.findByText('Creating...')).toBeTruthy();
    expect(screen.getByTestId('open').textContent).toBe('true');
    await act(async () => finish(worktree('slow')));
    await waitFor(() => expect(screen.getByTestId('open').textContent).toBe('false'));
  });
});
