// The Git Lens panel against the fake backend, driven as the window drives it: opening
// (skeleton, then the summary before the other queries), the body's states, the error
// display rule, the branch switcher, fetch with its progress and cancel, a pull and a merge
// that stop with conflicts opening the conflict dialog, the cherry-pick dialog, the
// Worktrees tab's terminal actions, and the repository store refreshed after each
// operation.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, invokeTask } from '../bridge/ipc';
import type { GitLensBranch, GitLensCommit, GitLensSummary, GitLensWorktree, OperationResult, OutputChunk } from '../bridge/types';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { useLayoutStore } from '../layout/layoutStore';
import { useAgentStateStore } from '../stores/agentStateStore';
import { createFakeBackend, projectStatus, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { terminalRecord, workspaceRecord } from '../stores/records.testutil';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { startGitLensPanel } from './gitLensController';
import GitLensPanel from './GitLensPanel';
import { useGitLensStore } from './gitLensStore';

vi.mock('../bridge/ipc', async () => ({ ...(await import('../stores/fakeBackend.testutil')).ipcMock(), invokeTask: vi.fn() }));

const ROOT = '/src/app';
const HASH = (n: number) => `${String(n).padStart(4, '0')}${'a'.repeat(36)}`;

function commit(n: number, parents: number[], subject: string, refs: string[] = []): GitLensCommit {
  return { hash: HASH(n), shortHash: HASH(n).slice(0, 7), parents: parents.map(HASH), authorName: 'Ada', authorEmail: 'ada@x', relativeTime: '1 day ago', subject, refs };
}

const branch = (name: string, more: Partial<GitLensBranch> = {}): GitLensBranch => ({
  name,
  fullName: more.isRemote ? `refs/remotes/${name}` : `refs/heads/${name}`,
  isCurrent: false,
  isRemote: false,
  upstream: null,
  head: 'abc1234',
  ...more,
});

let fb: FakeBackend;
let summary: GitLensSummary;
let branches: GitLensBranch[];
let worktrees: GitLensWorktree[];
let conflicted: string[];
let stop: () => void;
let task: { name: string; args: unknown; onProgress?: (chunk: OutputChunk) => void; signal?: AbortSignal; settle(r: OperationResult | string, fail?: boolean): void };

const callsOf = (cmd: string) => fb.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const panel = () => within(screen.getByTestId('gitlens-panel'));

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  summary = { rootPath: ROOT, gitRoot: ROOT, repoName: 'app', isGitRepo: true, branch: 'main', upstream: 'origin/main', head: 'aaa0003', authorName: 'Ada', ahead: 2, behind: 1, dirtyCount: 1 };
  branches = [branch('main', { isCurrent: true, upstream: 'origin/main' }), branch('feature'), branch('origin/main', { isRemote: true }), branch('origin/topic', { isRemote: true })];
  worktrees = [{ path: ROOT, branch: 'main', head: 'aaa0003', isCurrent: true, isBare: false, isDetached: false }];
  conflicted = [];
  fb.on('git_lens_summary', () => summary);
  fb.on('git_lens_branches', () => branches);
  fb.on('git_lens_worktrees', () => worktrees);
  fb.on('git_lens_commits', () => [commit(3, [2, 1], 'Merge branch feature', ['HEAD -> main', 'tag: v1.0']), commit(2, [0], 'Work'), commit(1, [0], 'Add feature'), commit(0, [], 'Initial')]);
  fb.on('project_status', () => projectStatus(ROOT, { files: [{ path: 'src/a.ts', oldPath: null, status: 'M', additions: 2, deletions: 1, isUntracked: false }] }));
  fb.on('git_lens_conflicted_files', () => conflicted);
  fb.on('project_file_pair', ({ relativePath }) => ({ path: relativePath, oldContent: 'one\n', newContent: 'two\n' }));
  vi.mocked(invokeTask).mockImplementation(((name: string, args: unknown, options: { onProgress?: (c: OutputChunk) => void; signal?: AbortSignal } = {}) =>
    new Promise((resolve, reject) => {
      task = { name, args, ...options, settle: (r, fail) => (fail ? reject(r) : resolve(r)) };
      options.signal?.addEventListener('abort', () => reject('Cancelled'));
    })) as never);
  useRepositoryStore.setState({ statuses: {} });
  useWorkspaceStore.setState({ workspaces: [workspaceRecord('w', { name: 'App', path: ROOT })], activeWorkspaceId: 'w' });
  useSessionStore.setState({ sessions: [terminalRecord('t1', 'w', { title: 'Terminal 1' })], activeSessionId: 't1' });
  useAgentStateStore.setState({ terminals: {} });
  useLayoutStore.setState({ openPanel: null });
  stop = startGitLensPanel();
});

afterEach(() => {
  stop();
  cleanup();
});

async function openPanel() {
  act(() => useLayoutStore.getState().showPanel('gitLens'));
  render(
    <>
      <GitLensPanel />
      <ConfirmDialog />
    </>,
  );
  expect(screen.getByTestId('gitlens-skeleton')).toBeTruthy();
  await waitFor(() => expect(screen.getByTestId('commit-graph')).toBeTruthy());
}

describe('Git Lens panel', () => {
  it('opens on the graph after the summary and the five queries, with the header facts', async () => {
    await openPanel();
    const order = fb.calls.map((c) => c.cmd).filter((c) => c.startsWith('git_lens') || c === 'project_status');
    expect(order[0]).toBe('git_lens_summary');
    expect(new Set(order.slice(1, 6))).toEqual(new Set(['git_lens_branches', 'git_lens_worktrees', 'git_lens_commits', 'project_status', 'git_lens_conflicted_files']));
    expect(callsOf('git_lens_commits')[0]).toEqual({ rootPath: ROOT, allBranches: true, limit: 120 });
    expect(screen.getByTestId('gitlens-branch').textContent).toContain('main2↑ 1↓');
    expect(screen.getByTestId('gitlens-counts').textContent).toBe('4 commits · 4 branches');
    expect(screen.getAllByRole('button', { name: /^Cherry-pick / })).toHaveLength(4);
    expect(document.querySelectorAll('circle[data-dot]')).toHaveLength(4);
  });

  it('searches, scopes and zooms', async () => {
    await openPanel();
    fireEvent.change(screen.getByLabelText('Search commits'), { target: { value: 'v1.0' } });
    expect(screen.getByTestId('gitlens-counts').textContent).toBe('1 commits · 4 branches');
    fireEvent.change(screen.getByLabelText('Search commits'), { target: { value: 'no such thing' } });
    expect(panel().getByText('No graph data')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Branch scope'), { target: { value: 'current' } });
    await waitFor(() => expect(callsOf('git_lens_commits').at(-1)).toEqual({ rootPath: ROOT, allBranches: false, limit: 120 }));
    fireEvent.click(screen.getByLabelText('Zoom in'));
    expect(screen.getByTestId('gitlens-zoom').textContent).toBe('110%');
  });

  it.each([
    ['not a repository', () => (summary = { ...summary, isGitRepo: false, gitRoot: null }), 'Not a Git repository'],
    ['a failing summary shows the fixed text, not the backend\'s', () => fb.failing.set('git_lens_summary', 'fatal: secret backend text'), 'Failed to load Git Lens'],
  ])('%s', async (_name, arrange, text) => {
    arrange();
    act(() => useLayoutStore.getState().showPanel('gitLens'));
    render(<GitLensPanel />);
    await waitFor(() => expect(panel().getByText(text)).toBeTruthy());
    expect(screen.queryByText(/secret backend text/)).toBeNull();
  });

  it('without a project folder says so', async () => {
    useWorkspaceStore.setState({ workspaces: [workspaceRecord('w', { multiSource: true })] });
    act(() => useLayoutStore.getState().showPanel('gitLens'));
    render(<GitLensPanel />);
    await waitFor(() => expect(panel().getByText('No active project')).toBeTruthy());
  });

  it('switches branch (a remote one with isRemote), reloads and refreshes the repository store', async () => {
    await openPanel();
    fb.on('git_lens_checkout_branch', () => ({ success: true, stdout: '', stderr: "Switched to a new branch 'topic'" }));
    const loads = callsOf('git_lens_summary').length;
    fireEvent.click(screen.getByRole('button', { name: 'Switch branch' }));
    expect(within(screen.getByRole('listbox', { name: 'Branches' })).getAllByRole('option').map((o) => o.textContent)).toEqual(['main', 'feature', 'origin/main (remote)', 'origin/topic (remote)']);
    fireEvent.click(screen.getByRole('option', { name: 'origin/topic (remote)' }));
    await waitFor(() => expect(screen.getByTestId('gitlens-result').textContent).toContain("Switched to a new branch 'topic'"));
    expect(callsOf('git_lens_checkout_branch')).toEqual([{ rootPath: ROOT, branchName: 'origin/topic', isRemote: true }]);
    await waitFor(() => expect(callsOf('git_lens_summary').length).toBe(loads + 1));
    expect(useRepositoryStore.getState().statuses[ROOT]).toBeDefined();
  });

  it('shows a fetch running with its output, and cancels it', async () => {
    await openPanel();
    fireEvent.click(panel().getByRole('button', { name: 'Fetch' }));
    await waitFor(() => expect(task?.name).toBe('git_lens_fetch'));
    expect(panel().getByRole('button', { name: 'Fetching...' })).toHaveProperty('disabled', true);
    expect(panel().getByRole('button', { name: 'Pull' })).toHaveProperty('disabled', true);
    act(() => task.onProgress?.({ stream: 'stderr', text: 'Receiving objects:  50% (1/2)\rReceiving objects: 100% (2/2)\n' }));
    expect(screen.getByTestId('gitlens-progress').textContent).toContain('Receiving objects: 100% (2/2)');
    expect(screen.getByTestId('gitlens-progress').textContent).not.toContain('50%');
    fireEvent.click(within(screen.getByTestId('gitlens-progress')).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.getByTestId('gitlens-result').textContent).toContain('Fetch cancelled.'));
    expect(task.signal?.aborted).toBe(true);
    expect(panel().getByRole('button', { name: 'Fetch' })).toHaveProperty('disabled', false);
  });

  it('a pull that stops with conflicts shows Git\'s CONFLICT lines and opens the conflict dialog', async () => {
    await openPanel();
    fireEvent.click(panel().getByRole('button', { name: 'Pull' }));
    await waitFor(() => expect(task?.name).toBe('git_lens_pull'));
    conflicted = ['a.txt'];
    act(() => task.settle({ success: false, stdout: 'Auto-merging a.txt\nCONFLICT (content): Merge conflict in a.txt', stderr: 'Automatic merge failed; fix conflicts' }));
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Resolve Merge Conflicts' })).toBeTruthy());
    expect(screen.getByTestId('gitlens-result').textContent).toContain('CONFLICT (content): Merge conflict in a.txt');
    expect(panel().getByRole('button', { name: 'Resolve Conflicts' })).toBeTruthy();
  });

  it('a rejected push shows the fixed text', async () => {
    await openPanel();
    fireEvent.click(panel().getByRole('button', { name: 'Push' }));
    await waitFor(() => expect(task?.name).toBe('git_lens_push'));
    act(() => task.settle('Project is not a git repository', true));
    await waitFor(() => expect(screen.getByTestId('gitlens-error').textContent).toBe('Failed to push'));
  });

  it('merges from the Branch actions menu; conflicts open the dialog and the panel loads again', async () => {
    await openPanel();
    fb.on('git_lens_merge_branch', () => {
      conflicted = ['a.txt'];
      return { success: false, stdout: 'CONFLICT (content): Merge conflict in a.txt', stderr: '' };
    });
    fireEvent.click(panel().getByRole('tab', { name: 'Worktrees' }));
    const card = document.querySelector<HTMLElement>('[data-worktree-branch="feature"]')!;
    fireEvent.click(within(card).getByRole('button', { name: 'Branch actions' }));
    expect(within(card).getAllByRole('menuitem').map((m) => m.textContent)).toEqual([
      "Merge 'feature' into 'main'",
      "Merge 'main' into 'feature'",
      "Rebase 'main' onto 'feature'",
    ]);
    const loads = callsOf('git_lens_summary').length;
    fireEvent.click(within(card).getByRole('menuitem', { name: "Merge 'feature' into 'main'" }));
    await waitFor(() => expect(screen.getByRole('dialog', { name: 'Resolve Merge Conflicts' })).toBeTruthy());
    expect(callsOf('git_lens_merge_branch')).toEqual([{ rootPath: ROOT, fromBranch: 'feature', toBranch: 'main' }]);
    await waitFor(() => expect(callsOf('git_lens_summary').length).toBe(loads + 1));
  });

  it('cherry-picks a commit onto the chosen local branch', async () => {
    await openPanel();
    fb.on('git_lens_cherry_pick', () => ({ success: true, stdout: 'Cherry-picked 0001aaa into feature.', stderr: '' }));
    fireEvent.click(panel().getByRole('button', { name: `Cherry-pick ${HASH(1).slice(0, 7)}` }));
    const dialog = within(screen.getByRole('dialog', { name: 'Cherry-pick commit' }));
    expect((dialog.getByLabelText('Target branch') as HTMLSelectElement).value).toBe('feature');
    expect(dialog.getAllByRole('option').map((o) => o.textContent)).toEqual(['main (current)', 'feature']);
    fireEvent.click(dialog.getByRole('button', { name: 'Cherry-pick' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Cherry-pick commit' })).toBeNull());
    expect(callsOf('git_lens_cherry_pick')).toEqual([{ rootPath: ROOT, commitHash: HASH(1), targetBranch: 'feature' }]);
    expect(screen.getByTestId('gitlens-result').textContent).toContain('Cherry-picked 0001aaa into feature.');
  });

  it('shows the changed files and the diff of the selected one', async () => {
    await openPanel();
    fireEvent.click(panel().getByRole('tab', { name: 'Changes' }));
    await waitFor(() => expect(screen.getByTestId('gitlens-file-header').textContent).toContain('src/a.tsmodified'));
    expect(callsOf('project_file_pair')).toEqual([{ rootPath: ROOT, relativePath: 'src/a.ts', oldRelativePath: null }]);
  });

  it.each([
    ['an idle terminal is moved into the worktree', false, 1, 't1'],
    ['a working agent keeps its terminal: a new one opens there', true, 2, 'new'],
  ])('%s', async (_name, working, count, target) => {
    if (working) useAgentStateStore.getState().setActivity('t1', 'working', 'claude');
    fb.on('git_lens_ensure_worktree', ({ branchName }) => ({ path: `/src/app-${branchName}`, branch: branchName, head: 'abc1234', isCurrent: false, isBare: false, isDetached: false }));
    await openPanel();
    fireEvent.click(panel().getByRole('tab', { name: 'Worktrees' }));
    const card = document.querySelector<HTMLElement>('[data-worktree-branch="feature"]')!;
    expect(card.textContent).toContain('Worktree will be created when opened');
    fireEvent.click(within(card).getByRole('button', { name: 'Create and use' }));
    await waitFor(() => expect(useLayoutStore.getState().openPanel).toBeNull());
    const sessions = useSessionStore.getState().sessions;
    expect(sessions).toHaveLength(count);
    const moved = target === 'new' ? sessions[1] : sessions.find((s) => s.id === target)!;
    expect([moved.sourcePath, moved.title, useSessionStore.getState().activeSessionId]).toEqual(['/src/app-feature', 'feature', moved.id]);
    expect(callsOf('git_lens_ensure_worktree')).toEqual([{ rootPath: ROOT, branchName: 'feature', isRemote: false }]);
  });

  it('lists the terminals working in a worktree and merges a linked worktree back into the main one', async () => {
    worktrees = [...worktrees, { path: '/src/app-feature', branch: 'feature', head: 'abc1234', isCurrent: false, isBare: false, isDetached: false }];
    useSessionStore.setState({ sessions: [terminalRecord('t1', 'w', { title: 'Terminal 1' }), terminalRecord('t2', 'w', { title: 'Codex', sourcePath: '/src/app-feature', agentType: 'codex' })] });
    useAgentStateStore.getState().setActivity('t2', 'working', 'codex');
    fb.on('git_lens_merge_branch', () => ({ success: true, stdout: 'Fast-forward', stderr: '' }));
    await openPanel();
    fireEvent.click(panel().getByRole('tab', { name: 'Worktrees' }));
    const card = document.querySelector<HTMLElement>('[data-worktree-branch="feature"]')!;
    expect(within(card).getByRole('list', { name: 'Terminals in this worktree' }).textContent).toContain('Codex');
    expect(within(card).getByRole('list', { name: 'Terminals in this worktree' }).textContent).toContain('working');
    fireEvent.click(within(card).getByRole('button', { name: 'Merge into main' }));
    await waitFor(() => expect(screen.getByTestId('gitlens-result').textContent).toContain('Fast-forward'));
    expect(callsOf('git_lens_merge_branch')).toEqual([{ rootPath: ROOT, fromBranch: 'feature', toBranch: 'main' }]);
  });

  it('closes on the backdrop, the close button and Escape', async () => {
    await openPanel();
    fireEvent.click(screen.getByRole('button', { name: 'Close Git Lens' }));
    expect(useLayoutStore.getState().openPanel).toBeNull();
    act(() => useLayoutStore.getState().showPanel('gitLens'));
    fireEvent.click(screen.getByTestId('gitlens-backdrop'));
    expect(useLayoutStore.getState().openPanel).toBeNull();
    act(() => useLayoutStore.getState().showPanel('gitLens'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(useLayoutStore.getState().openPanel).toBeNull();
    expect(useGitLensStore.getState().summary).toBeNull();
  });
});
