// State of the sidebar's source tree: the root being shown, its entries, the expanded
// folders and the selection, plus a cache of the entries of every root seen in this page
// run. The root's branch comes from the repository store. The tree is read again when an
// agent run in a terminal of its project completes.
import { create } from 'zustand';
import { invoke } from '../bridge/ipc';
import type { ProjectFileEntry } from '../bridge/types';
import { errorText } from '../lib/errorText';
import { useRunSignalsStore } from '../stores/runSignalsStore';
import { terminalFolder } from '../stores/selectors';
import { sessionById, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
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

/**
 * Reads the tree of `root` again if it is the one shown (an agent may have added or
 * removed files), keeping the open folders that still exist and the selection.
 */
export async function refreshSourceTree(root: string): Promise<void> {
  const store = useSourceTreeStore;
  if (store.getState().root !== root) return;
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

/** Whether a terminal working in `folder` works on the project at `root`. */
function sameProject(folder: string, root: string): boolean {
  return folder === root || folder.startsWith(`${root}/`) || root.startsWith(`${folder}/`);
}

/**
 * Refreshes the source tree each time an agent run of its project completes. Returns the
 * function that stops it.
 */
export function refreshTreeAfterRunCompletions(): () => void {
  return useRunSignalsStore.subscribe((state, prev) => {
    const completion = state.lastRunCompletion;
    if (!completion || completion === prev.lastRunCompletion) return;
    const root = useSourceTreeStore.getState().root;
    const session = sessionById(useSessionStore.getState(), completion.sessionId);
    const folder = session && terminalFolder(session, useWorkspaceStore.getState());
    if (root && folder && sameProject(folder, root)) void refreshSourceTree(root);
  });
}
