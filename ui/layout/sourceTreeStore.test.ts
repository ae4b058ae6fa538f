import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { projectStatus } from '../stores/fakeBackend.testutil';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { useLayoutStore } from './layoutStore';
import { recheckSourceTree, startSourceTreeRefresh } from './sourceTreeRefresh';
import { loadSourceTree, refreshSourceTree, useSourceTreeStore } from './sourceTreeStore';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

type Reply = { resolve(v: unknown): void; reject(e: unknown): void };
let pending: Map<string, Reply>;

beforeEach(() => {
  pending = new Map();
  vi.mocked(invoke).mockImplementation(((cmd: string, args: { rootPath: string }) =>
    new Promise((resolve, reject) => pending.set(`${cmd}:${args.rootPath}`, { resolve, reject }))) as never);
  useSourceTreeStore.setState(useSourceTreeStore.getInitialState(), true);
  useSourceTreeStore.setState({ cache: new Map() });
  useRepositoryStore.setState({ statuses: {} });
  useLayoutStore.setState({ sidebarShown: true });
});

const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
const state = () => useSourceTreeStore.getState();
const entries = (name: string) => [{ path: name, isDir: false, size: 1 }];
/** A listing: a name ending in "/" is a folder. */
const tree = (...names: string[]) => names.map((n) => (n.endsWith('/') ? { path: n.slice(0, -1), isDir: true, size: null } : { path: n, isDir: false, size: 1 }));

async function answer(root: string) {
  await frames();
  pending.get(`project_file_tree:${root}`)!.resolve(entries(`${root}.txt`));
  await frames();
}

describe('loading the source tree', () => {
  it('loads a new root, then shows it from the cache at once when it comes back', async () => {
    loadSourceTree('/a');
    expect(state()).toMatchObject({ root: '/a', loading: true, entries: [] });
    await answer('/a');
    expect(state()).toMatchObject({ loading: false, entries: entries('/a.txt') });

    loadSourceTree('/b');
    await answer('/b');
    loadSourceTree('/a');
    expect(state()).toMatchObject({ root: '/a', loading: false, entries: entries('/a.txt') });
    // The status is the repository store's: the tree asks only for the listing.
    expect([...pending.keys()].filter((k) => !k.startsWith('project_file_tree:'))).toEqual([]);
  });

  it('drops the answer for a root that is no longer current', async () => {
    const cancelA = loadSourceTree('/a');
    await frames();
    cancelA();
    loadSourceTree('/b');
    pending.get('project_file_tree:/a')!.resolve(entries('/a.txt'));
    await answer('/b');
    expect(state()).toMatchObject({ root: '/b', entries: entries('/b.txt') });
    expect(state().cache.has('/a')).toBe(false);
  });

  it('a failure shows the error text, or a fixed text when it is empty', async () => {
    for (const [error, text] of [['Not a directory (os error 20)', 'Not a directory (os error 20)'], ['', 'Failed to load source tree']]) {
      loadSourceTree(`/bad${text.length}`);
      await frames();
      pending.get(`project_file_tree:/bad${text.length}`)!.reject(error);
      await frames();
      expect(state()).toMatchObject({ error: text, entries: [], loading: false });
    }
  });

  it('no root clears everything', () => {
    useSourceTreeStore.setState({ entries: entries('x'), error: 'e', selected: 'x' });
    loadSourceTree(null);
    expect(state()).toMatchObject({ root: null, entries: [], error: null, selected: null });
  });
});

describe('reading the shown tree again', () => {
  let stop: () => void = () => {};
  afterEach(() => stop());

  /** Shows /a with a file and a folder of two files, `sub` open. */
  async function showA() {
    loadSourceTree('/a');
    await frames();
    pending.get('project_file_tree:/a')!.resolve(tree('doomed.txt', 'sub/', 'sub/kept.txt'));
    await frames();
    useSourceTreeStore.setState({ expanded: new Set(['sub']), selected: 'doomed.txt' });
    pending.clear();
    stop = startSourceTreeRefresh(window);
  }

  /** Answers the pending status of `root` (a new status object, as every answer is). */
  async function answerStatus(root: string) {
    await frames();
    pending.get(`project_status:${root}`)!.resolve(projectStatus(root));
    pending.delete(`project_status:${root}`);
    await frames();
  }

  it('reads the shown tree again when a run of its project completes, keeping what still exists', async () => {
    const ws = useWorkspaceStore.getState().createWorkspace({ name: 'P', path: '/a' });
    const inProject = useSessionStore.getState().addSession(ws.id, '/a/sub').id;
    const other = useWorkspaceStore.getState().createWorkspace({ name: 'Q', path: '/b' });
    const elsewhere = useSessionStore.getState().addSession(other.id).id;
    await showA();
    useRunSignalsStore.getState().notifyRunCompleted(elsewhere, 0, 'Codex');
    await frames();
    expect([...pending.keys()]).toEqual([]); // another project's run leaves the tree alone
    useRunSignalsStore.getState().notifyRunCompleted(inProject, 0, 'Codex');
    await frames();
    pending.get('project_file_tree:/a')!.resolve(tree('new.txt', 'sub/', 'sub/kept.txt'));
    await frames();
    expect(state().entries.map((e) => e.path)).toEqual(['new.txt', 'sub', 'sub/kept.txt']);
    expect([...state().expanded]).toEqual(['sub']);
    expect(state().selected).toBeNull();
  });

  it.each([
    ['a newer repository status of its root', () => void useRepositoryStore.getState().refresh('/a')],
    ['the window regaining focus', () => window.dispatchEvent(new Event('focus'))],
    ['the pointer coming to the tree', () => recheckSourceTree()],
  ])('a file deleted meanwhile goes on %s', async (_case, trigger) => {
    await showA();
    // The root's status is asked once with the first load.
    void useRepositoryStore.getState().refresh('/a');
    await answerStatus('/a');
    expect(pending.has('project_file_tree:/a')).toBe(false); // the first status reads no tree

    trigger();
    await answerStatus('/a');
    pending.get('project_file_tree:/a')!.resolve(tree('sub/', 'sub/kept.txt'));
    await frames();
    expect(state().entries.map((e) => e.path)).toEqual(['sub', 'sub/kept.txt']);
    expect([[...state().expanded], state().selected]).toEqual([['sub'], null]);
  });

  it('a status of another root, or a hidden sidebar, reads nothing', async () => {
    await showA();
    void useRepositoryStore.getState().refresh('/a');
    void useRepositoryStore.getState().refresh('/b');
    await answerStatus('/a');
    await answerStatus('/b');
    void useRepositoryStore.getState().refresh('/b');
    await answerStatus('/b');
    useLayoutStore.setState({ sidebarShown: false });
    void useRepositoryStore.getState().refresh('/a');
    await answerStatus('/a');
    window.dispatchEvent(new Event('focus'));
    await frames();
    expect([...pending.keys()]).toEqual([]);
  });

  it('a refresh asked while one is under way reads once more after it', async () => {
    await showA();
    const first = refreshSourceTree('/a');
    const second = refreshSourceTree('/a');
    await frames();
    pending.get('project_file_tree:/a')!.resolve(tree('doomed.txt'));
    pending.delete('project_file_tree:/a');
    await frames();
    pending.get('project_file_tree:/a')!.resolve(tree('later.txt'));
    await Promise.all([first, second]);
    expect(state().entries.map((e) => e.path)).toEqual(['later.txt']);
  });
});
