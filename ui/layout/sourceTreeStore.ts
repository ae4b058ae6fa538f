// State of the sidebar's source tree: the root being shown, its entries, the expanded
// folders and the selection, plus a cache of the entries of every root seen in this page
// run. The root's branch comes from the repository store.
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
