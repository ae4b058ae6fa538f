// State of the sidebar's source tree: the root being shown, its entries, the expanded
// folders and the selection, plus a cache of the entries of every root seen in this page
// run. The root's branch comes from the repository store. When the tree is read again
// while its root stays the same is `sourceTreeRefresh`'s.
import { create } from 'zustand';
import { invoke } from '../bridge/ipc';
import type { ProjectFileEntry } from '../bridge/types';
import { errorText } from '../lib/errorText';
import { afterTwoFrames } from './timing';

export interface SourceTreeState {
  root: string | null;
  entries: ProjectFileEntry[];
  expanded: ReadonlySet<string>;
  selected: string | null;
  loading: boolean;
  error: string | null;
  cache: Map<string, ProjectFileEntry[]>;
  toggleFolder(path: string): void;
  select(path: string): void;
}

export const useSourceTreeStore = create<SourceTreeState>()((set, get) => ({
  root: null,
  entries: [],
  expanded: new Set(),
  selected: null,
  loading: false,
  error: null,
  cache: new Map(),
  toggleFolder(path) {
    const expanded = new Set(get().expanded);
    if (expanded.has(path)) expanded.delete(path);
    else expanded.add(path);
    set({ expanded });
  },
  select: (path) => set({ selected: path }),
}));

/**
 * Shows `root` in the source tree: from the cache at once when it is there, then loads
 * its tree two frames later. Returns the function that drops the answer (the root
 * changed or the sidebar was hidden).
 */
export function loadSourceTree(root: string | null): () => void {
  const store = useSourceTreeStore;
  if (root === null) {
    store.setState({ root: null, entries: [], error: null, expanded: new Set(), selected: null, loading: false });
    return () => {};
  }
  const cached = store.getState().cache.get(root);
  store.setState({
    root,
    entries: cached ?? [],
    loading: cached === undefined,
    error: null,
    ...(store.getState().root !== root ? { expanded: new Set<string>(), selected: null } : {}),
  });
  let current = true;
  const cancelFrames = afterTwoFrames(() => {
    invoke('project_file_tree', { rootPath: root }).then(
      (entries) => {
        if (!current) return;
        const cache = new Map(store.getState().cache).set(root, entries);
        store.setState({ cache, entries, expanded: new Set(), selected: null, loading: false });
      },
      (error: unknown) => {
        if (!current) return;
        store.setState({ entries: [], error: errorText(error, 'Failed to load source tree'), loading: false });
      },
    );
  });
  return () => {
    current = false;
    cancelFrames();
  };
}

/** Reads of a shown tree under way, per root, and whether another was asked meanwhile. */
const refreshes = new Map<string, { again: boolean; done: Promise<void> }>();

async function readAgain(root: string): Promise<void> {
  const store = useSourceTreeStore;
  let entries: ProjectFileEntry[];
  try {
    entries = await invoke('project_file_tree', { rootPath: root });
  } catch {
    return; // the tree shown stays; the next load reports the failure
  }
  const state = store.getState();
  if (state.root !== root) return;
  const paths = new Set(entries.map((e) => e.path));
  const expanded = new Set([...state.expanded].filter((p) => paths.has(p)));
  const selected = state.selected !== null && paths.has(state.selected) ? state.selected : null;
  store.setState({ cache: new Map(state.cache).set(root, entries), entries, expanded, selected, error: null });
}

/**
 * Reads the tree of `root` again if it is the one shown (files may have been added or
 * removed), keeping the open folders that still exist and the selection. A refresh asked
 * while one is under way runs once more after it, so the tree shown is never older than
 * the request.
 */
export function refreshSourceTree(root: string): Promise<void> {
  if (useSourceTreeStore.getState().root !== root) return Promise.resolve();
  const running = refreshes.get(root);
  if (running) {
    running.again = true;
    return running.done;
  }
  const entry = { again: false, done: Promise.resolve() };
  entry.done = (async () => {
    try {
      do {
        entry.again = false;
        await readAgain(root);
      } while (entry.again && useSourceTreeStore.getState().root === root);
    } finally {
      refreshes.delete(root);
    }
  })();
  refreshes.set(root, entry);
  return entry.done;
}
