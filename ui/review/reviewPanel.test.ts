// The review panel's loading, driven through its controller as the window drives it:
// opening, feed navigation requests, the error display rule, selections that stay across
// a reload, and answers that arrive too late.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import type { ProjectChangedFile, ProjectFileEntry, ProjectFilePair, ProjectStatus } from '../bridge/types';
import { useLayoutStore } from '../layout/layoutStore';
import { createFakeBackend, projectStatus, settle, useFakeBackend, type FakeBackend } from '../stores/fakeBackend.testutil';
import { workspaceRecord } from '../stores/records.testutil';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { startReviewPanel } from './reviewController';
import { effectiveView, FILE_LOAD_FAILED, PROJECT_LOAD_FAILED, useReviewStore } from './reviewStore';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

const ROOT = '/repo';
const changed = (path: string, status: string, more: Partial<ProjectChangedFile> = {}): ProjectChangedFile => ({
  path,
  oldPath: null,
  status,
  additions: 1,
  deletions: 1,
  isUntracked: false,
  ...more,
});
const TREE: ProjectFileEntry[] = [
  { path: 'README.md', isDir: false, size: 1 },
  { path: 'src', isDir: true, size: null },
  { path: 'src/app.ts', isDir: false, size: 1 },
  { path: 'src/new name.ts', isDir: false, size: 1 },
];

let fb: FakeBackend;
let status: ProjectStatus;
let stop: () => void;
const review = () => useReviewStore.getState();
const callsOf = (cmd: string) => fb.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(() => {
  fb = createFakeBackend();
  useFakeBackend(invoke, fb);
  status = projectStatus(ROOT, {
    files: [changed('src/app.ts', 'M'), changed('src/new name.ts', 'R', { oldPath: 'src/old.ts' }), changed('gone.txt', 'D')],
  });
  fb.on('project_status', () => status);
  fb.on('project_file_tree', () => TREE);
  fb.on('project_file_pair', ({ relativePath }) => ({ path: relativePath, oldContent: `old ${relativePath}`, newContent: `new ${relativePath}` }));
  fb.on('project_read_file', ({ relativePath }) => `text of ${relativePath}`);
  useRepositoryStore.setState({ statuses: {} });
  useWorkspaceStore.setState({ workspaces: [workspaceRecord('w', { path: ROOT })], activeWorkspaceId: 'w' });
  useSessionStore.setState({ sessions: [], activeSessionId: null });
  useRunSignalsStore.setState({ fileNavigationRequest: null });
  useLayoutStore.setState({ reviewShown: false });
  useReviewStore.setState({ view: 'review', root: null, status: null, entries: [], reviewSelection: null, previewSelection: null, filter: '', error: null, pendingNavigation: null, oldText: '', newText: '', textPath: null });
  stop = startReviewPanel(window);
});

afterEach(() => stop());

async function open() {
  useLayoutStore.getState().setReviewPanelOpen(true);
  await settle();
}

describe('review panel', () => {
  it('opening a repository selects the first changed file and shows its diff', async () => {
    await open();
    expect(effectiveView(review())).toBe('review');
    expect([review().reviewSelection, review().previewSelection]).toEqual(['src/app.ts', 'README.md']);
    expect([review().oldText, review().newText]).toEqual(['old src/app.ts', 'new src/app.ts']);
  });

  it('a renamed file passes its old path to the file pair', async () => {
    await open();
    review().selectReviewFile('src/new name.ts');
    await settle();
    expect(callsOf('project_file_pair').at(-1)).toEqual({ rootPath: ROOT, relativePath: 'src/new name.ts', oldRelativePath: 'src/old.ts' });
  });

  it('a folder that is not a repository opens in the preview view', async () => {
    status = projectStatus(ROOT, { isGitRepo: false, gitRoot: null, branch: null });
    await open();
    review().setView('review');
    expect(effectiveView(review())).toBe('preview');
    await settle();
    expect(review().newText).toBe('text of README.md');
  });

  it('a navigation request for a file that is not changed opens the preview with it selected and filtered', async () => {
    status = projectStatus(ROOT);
    useRunSignalsStore.getState().requestFileNavigation({ workspaceId: 'w', rootPath: ROOT, relativePath: 'src/app.ts' });
    await settle();
    expect(useLayoutStore.getState().reviewShown).toBe(true);
    expect([effectiveView(review()), review().previewSelection, review().filter]).toEqual(['preview', 'src/app.ts', 'src/app.ts']);
    expect(review().newText).toBe('text of src/app.ts');
    expect(useRunSignalsStore.getState().fileNavigationRequest).toBeNull();
  });

  it('a filter set by a feed item stays with its project: the next project opens unfiltered', async () => {
    useWorkspaceStore.setState({
      workspaces: [workspaceRecord('w', { path: ROOT }), workspaceRecord('w2', { path: '/other' })],
      activeWorkspaceId: 'w',
    });
    status = projectStatus(ROOT);
    useRunSignalsStore.getState().requestFileNavigation({ workspaceId: 'w', rootPath: ROOT, relativePath: 'src/app.ts' });
    await settle();
    expect([review().root, review().filter]).toEqual([ROOT, 'src/app.ts']);

    useWorkspaceStore.getState().setActiveWorkspace('w2');
    await settle();
    expect([review().root, review().filter, review().previewSelection]).toEqual(['/other', '', 'README.md']);
  });

  it.each([
    ['Refresh of the same project keeps it', ROOT, 'app'],
    ['another project clears it', '/other', ''],
    ['a project that fails to load clears it', '/broken', ''],
  ])('a filter typed by hand: %s', async (_case, next, expected) => {
    fb.on('project_file_tree', ({ rootPath }) => {
      if (rootPath === '/broken') throw 'Permission denied (os error 13)';
      return TREE;
    });
    await open();
    review().setFilter('app');
    await review().loadProject(next);
    expect(review().filter).toBe(expected);
  });

  it('a navigation request for another folder than the one loaded leaves no filter behind', async () => {
    await open();
    useReviewStore.getState().receiveNavigation({ id: 'r', workspaceId: 'w', rootPath: '/elsewhere', relativePath: 'src/app.ts' });
    await review().loadProject(ROOT);
    expect(review().filter).toBe('');
  });

  it("a navigation request for a changed file of a repository opens that file's diff", async () => {
    useRunSignalsStore.getState().requestFileNavigation({ workspaceId: 'w', rootPath: ROOT, relativePath: 'src/new name.ts' });
    await settle();
    expect([effectiveView(review()), review().reviewSelection]).toEqual(['review', 'src/new name.ts']);
    expect(review().newText).toBe('new src/new name.ts');
  });

  it('a backend failure shows the fixed text, a script error its own message', async () => {
    fb.failing.set('project_file_tree', 'Permission denied (os error 13)');
    await open();
    expect(review().error).toBe(PROJECT_LOAD_FAILED);

    fb.failing.clear();
    fb.on('project_file_pair', () => {
      throw new Error('Result of project_file_pair does not have the expected shape');
    });
    await review().loadProject(ROOT);
    expect(review().error).toBe('Result of project_file_pair does not have the expected shape');

    fb.failing.set('project_read_file', 'No such file');
    review().setView('preview');
    await settle();
    expect([review().error, review().newText]).toEqual([FILE_LOAD_FAILED, '']);
  });

  it('a newer repository status reloads in place, keeping the selection while the file is still changed', async () => {
    await open();
    review().selectReviewFile('src/new name.ts');
    await settle();
    status = projectStatus(ROOT, { files: [changed('src/new name.ts', 'R', { oldPath: 'src/old.ts', additions: 9 })] });
    await useRepositoryStore.getState().refresh(ROOT);
    await settle();
    expect(review().reviewSelection).toBe('src/new name.ts');
    expect(review().status?.files[0].additions).toBe(9);

    status = projectStatus(ROOT, { files: [changed('other.ts', 'A')] });
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(review().reviewSelection).toBe('other.ts');
  });

  it('a file answer that arrives after the selection changed is dropped', async () => {
    await open();
    let answerFirst: (t: ProjectFilePair) => void = () => {};
    fb.on('project_file_pair', ({ relativePath }) =>
      relativePath === 'gone.txt' ? new Promise((resolve) => (answerFirst = resolve)) : { path: relativePath, oldContent: 'a', newContent: 'b' },
    );
    review().selectReviewFile('gone.txt');
    await settle();
    review().selectReviewFile('src/app.ts');
    await settle();
    answerFirst({ path: 'gone.txt', oldContent: 'late', newContent: 'late' });
    await settle();
    expect([review().reviewSelection, review().oldText, review().newText]).toEqual(['src/app.ts', 'a', 'b']);
  });
});
