// State of the sidebar's source tree: the root being shown, its entries and branch, the
// expanded folders and the selection, plus a cache of every root seen in this page run.
import { create } from 'zustand';
import { invoke } from '../bridge/ipc';
import type { ProjectFileEntry } from '../bridge/types';
import { afterTwoFrames } from './timing';

interface CachedTree {
  entries: ProjectFileEntry[];
  branch: string;
}

export interface SourceTreeState {
  root: string | null;
  entries: ProjectFileEntry[];
  branch: string | null;
  expanded: ReadonlySet<string>;
  selected: string | null;
  loading: boolean;
  error: string | null;
  cache: Map<string, CachedTree>;
  toggleFolder(path: string): void;
  select(path: string): void;
}

export const useSourceTreeStore = create<SourceTreeState>()((set, get) => ({
  root: null,
  entries: [],
  branch: null,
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

function errorText(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  return text || 'Failed to load source tree';
}

/**
 * Shows `root` in the source tree: from the cache at once when it is there, then loads
 * its tree and status two frames later. Returns the function that drops the answer
 * (the root changed or the sidebar was hidden).
 */
export function loadSourceTree(root: string | null): () => void {
  const store = useSourceTreeStore;
  if (root === null) {
    store.setState({ root: null, entries: [], branch: null, error: null, expanded: new Set(), selected: null, loading: false });
    return () => {};
  }
  const cached = store.getState().cache.get(root);
  store.setState({
    root,
    entries: cached?.entries ?? [],
    branch: cached?.branch ?? null,
    loading: cached === undefined,
    error: null,
    ...(store.getState().root !== root ? { expanded: new Set<string>(), selected: null } : {}),
  });
  let current = true;
  const cancelFrames = afterTwoFrames(() => {
    Promise.all([invoke('project_file_tree', { rootPath: root }), invoke('project_status', { rootPath: root })]).then(
      ([entries, status]) => {
        if (!current) return;
        const branch = status.branch ?? 'main';
        const cache = new Map(store.getState().cache).set(root, { entries, branch });
        store.setState({ cache, entries, branch, expanded: new Set(), selected: null, loading: false });
      },
      (error: unknown) => {
        if (!current) return;
        store.setState({ entries: [], branch: null, error: errorText(error), loading: false });
      },
    );
  });
  return () => {
    current = false;
    cancelFrames();
  };
}
