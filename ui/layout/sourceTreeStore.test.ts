import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge/ipc';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { loadSourceTree, refreshTreeAfterRunCompletions, useSourceTreeStore } from './sourceTreeStore';

vi.mock('../bridge/ipc', async () => (await import('../stores/fakeBackend.testutil')).ipcMock());

type Reply = { resolve(v: unknown): void; reject(e: unknown): void };
let pending: Map<string, Reply>;

beforeEach(() => {
  pending = new Map();
  vi.mocked(invoke).mockImplementation(((cmd: string, args: { rootPath: string }) =>
    new Promise((resolve, reject) => pending.set(`${cmd}:${args.rootPath}`, { resolve, reject }))) as never);
  useSourceTreeStore.setState(useSourceTreeStore.getInitialState(), true);
  useSourceTreeStore.setState({ cache: new Map() });
});

const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
const state = () => useSourceTreeStore.getState();
const entries = (name: string) => [{ path: name, isDir: false, size: 1 }];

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

describe('refreshing after agent runs', () => {
  it('reads the shown tree again when a run of its project completes, keeping what still exists', async () => {
    const ws = useWorkspaceStore.getState().createWorkspace({ name: 'P', path: '/a' });
    const inProject = useSessionStore.getState().addSession(ws.id, '/a/sub').id;
    const other = useWorkspaceStore.getState().createWorkspace({ name: 'Q', path: '/b' });
    const elsewhere = useSessionStore.getState().addSession(other.id).id;
    loadSourceTree('/a');
    await answer('/a');
    useSourceTreeStore.setState({ expanded: new Set(['gone', '/a.txt']), selected: 'gone' });
    const stop = refreshTreeAfterRunCompletions();
    try {
      pending.clear();
      useRunSignalsStore.getState().notifyRunCompleted(elsewhere, 0, 'Codex');
      await frames();
      expect([...pending.keys()]).toEqual([]); // another project's run leaves the tree alone
      useRunSignalsStore.getState().notifyRunCompleted(inProject, 0, 'Codex');
      await frames();
      pending.get('project_file_tree:/a')!.resolve([...entries('/a.txt'), ...entries('new.txt')]);
      await frames();
      expect(state().entries.map((e) => e.path)).toEqual(['/a.txt', 'new.txt']);
      expect([...state().expanded]).toEqual(['/a.txt']);
      expect(state().selected).toBeNull();
    } finally {
      stop();
    }
  });
});
