// The Git Lens panel's state (memory only, reset whenever the panel opens or its project
// folder changes) and its actions: loading the repository (the summary first, then the
// branches, worktrees, commits, status and conflicted files side by side), the Changes
// tab's diff, and every Git operation the panel starts. After each operation the
// repository store is refreshed, so every view of the folder (the sidebar's branch, the
// source tree, the review panel) shows the new state; after one that can stop with
// conflicts (pull, merge, rebase, cherry-pick) the conflict dialog opens when Git left any.
//
// Failures follow the panel's error display rule: a rejected backend call shows the
// action's fixed text, a script error its own message. A Git operation that fails is not an
// error: its result shows in the red result banner with what Git printed.
import { create } from 'zustand';
import type {
  GitLensBranch,
  GitLensCommit,
  GitLensSummary,
  GitLensWorktree,
  OperationResult,
  ProjectStatus,
} from '../bridge/types';
import { displayedError } from '../review/errorDisplay';
import { useRepositoryStore } from '../stores/repositoryStore';
import * as api from './gitLensApi';
import { appendOutput } from './operationText';
import { openInTerminal } from './openInTerminal';
import { localName, type WorktreeEntry } from './worktreeEntries';

export type GitLensTab = 'changes' | 'history' | 'worktrees' | 'graph';
export type BranchScope = 'all' | 'current';
export type RemoteOperation = api.RemoteOperation;

export const LOAD_FAILED = 'Failed to load Git Lens';
export const DIFF_FAILED = 'Failed to load diff';
export const SWITCH_FAILED = 'Failed to switch branch';
export const CHERRY_PICK_FAILED = 'Failed to cherry-pick commit';
export const OPEN_FAILED = 'Failed to open branch in terminal';
export const MERGE_FAILED = 'An error occurred during merge';
export const REBASE_FAILED = 'An error occurred during rebase';
export const remoteFailed = (kind: RemoteOperation) => `Failed to ${kind}`;
/** The result shown when the user cancelled a fetch, pull or push. */
export const remoteCancelled = (kind: RemoteOperation) => `${kind[0].toUpperCase()}${kind.slice(1)} cancelled.`;

export const ZOOM_MIN = 0.8;
export const ZOOM_MAX = 1.5;

/** The state that every opening starts from. */
interface PanelData {
  root: string | null;
  tab: GitLensTab;
  summary: GitLensSummary | null;
  branches: GitLensBranch[];
  worktrees: GitLensWorktree[];
  commits: GitLensCommit[];
  status: ProjectStatus | null;
  selectedFile: string | null;
  oldText: string;
  newText: string;
  /** The path the texts were read for. */
  textPath: string | null;
  scope: BranchScope;
  search: string;
  zoom: number;
  ready: boolean;
  loading: boolean;
  fileLoading: boolean;
  runningOperation: RemoteOperation | null;
  /** What the running fetch, pull or push has printed so far. */
  operationOutput: string;
  switchingBranch: string | null;
  lastResult: OperationResult | null;
  error: string | null;
  cherryPickCommit: GitLensCommit | null;
  targetBranch: string;
  cherryPicking: boolean;
  openingBranch: string | null;
  conflictDialogOpen: boolean;
  /** The folder whose conflicts the dialog shows (a merge into the main worktree runs there). */
  conflictRoot: string | null;
  hasConflicts: boolean;
  mergingBranch: string | null;
  rebasingBranch: string | null;
}

export interface GitLensState extends PanelData {
  /** Starts afresh on a folder (the panel opened, or its folder changed while open). */
  reset(root: string | null): void;
  /** The panel has slid in: it is ready, and loads. */
  becomeReady(): Promise<void>;
  load(): Promise<void>;
  setTab(tab: GitLensTab): void;
  setScope(scope: BranchScope): void;
  setSearch(search: string): void;
  zoomBy(step: 1 | -1): void;
  selectFile(path: string): void;
  dismissResult(): void;
  dismissError(): void;
  runRemote(kind: RemoteOperation): Promise<void>;
  /** Cancels the running fetch, pull or push. */
  cancelRemote(): void;
  switchBranch(name: string): Promise<void>;
  openCherryPick(commit: GitLensCommit): void;
  setTargetBranch(name: string): void;
  closeCherryPick(): void;
  confirmCherryPick(): Promise<void>;
  /** Merges `fromBranch` into `toBranch`; in `root` (the panel's folder unless given). */
  merge(fromBranch: string, toBranch: string, root?: string): Promise<void>;
  rebase(upstreamBranch: string, branchToRebase: string): Promise<void>;
  useInTerminal(entry: WorktreeEntry, workspaceId: string | null): Promise<boolean>;
  openConflicts(root?: string): void;
  closeConflicts(): void;
  /** The conflict dialog committed the merge (or finished the operation). */
  conflictsCompleted(): Promise<void>;
}

export function initialData(root: string | null): PanelData {
  return {
    root,
    tab: 'graph',
    summary: null,
    branches: [],
    worktrees: [],
    commits: [],
    status: null,
    selectedFile: null,
    oldText: '',
    newText: '',
    textPath: null,
    scope: 'all',
    search: '',
    zoom: 1,
    ready: false,
    loading: false,
    fileLoading: false,
    runningOperation: null,
    operationOutput: '',
    switchingBranch: null,
    lastResult: null,
    error: null,
    cherryPickCommit: null,
    targetBranch: '',
    cherryPicking: false,
    openingBranch: null,
    conflictDialogOpen: false,
    conflictRoot: null,
    hasConflicts: false,
    mergingBranch: null,
    rebasingBranch: null,
  };
}

/** Zoom after a step of 0.1, rounded to one decimal and kept within 0.8..1.5. */
export function steppedZoom(zoom: number, step: 1 | -1): number {
  const next = Math.round((zoom + step * 0.1) * 10) / 10;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
}

/** The cherry-pick target a dialog starts with: a local branch that is not current, else the current one. */
export function initialTarget(branches: readonly GitLensBranch[]): string {
  const locals = branches.filter((b) => !b.isRemote);
  return (locals.find((b) => !b.isCurrent) ?? locals.find((b) => b.isCurrent))?.name ?? '';
}

/** The current branch's name: the current branch, else the summary's branch. */
export function currentBranchName(state: Pick<PanelData, 'branches' | 'summary'>): string | null {
  return state.branches.find((b) => b.isCurrent)?.name ?? state.summary?.branch ?? null;
}

/** Waits for `count` animation frames, so that a busy state is painted before a long call. */
export function frames(count: number): Promise<void> {
  return new Promise((resolve) => {
    const step = (left: number) => {
      if (left === 0) resolve();
      else if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => step(left - 1));
      else setTimeout(() => step(left - 1), 16);
    };
    step(count);
  });
}

export const useGitLensStore = create<GitLensState>()((set, get) => {
  // Loads and file reads are numbered; an answer for an older one (or an older opening) is dropped.
  let generation = 0;
  let loadToken = 0;
  let fileToken = 0;
  let remoteAbort: AbortController | null = null;

  const refreshRepository = (...roots: (string | null)[]) => {
    for (const root of new Set(roots)) if (root) void useRepositoryStore.getState().refresh(root);
  };

  const loadFile = async () => {
    const token = ++fileToken;
    const { root, status, selectedFile } = get();
    const file = status?.files.find((f) => f.path === selectedFile);
    if (!root || !file) {
      set({ oldText: '', newText: '', textPath: null, fileLoading: false });
      return;
    }
    set({ fileLoading: true });
    try {
      const pair = await api.filePair(root, file.path, file.oldPath ?? null);
      if (token !== fileToken) return;
      set({ oldText: pair.oldContent, newText: pair.newContent, textPath: file.path, fileLoading: false });
    } catch (error) {
      if (token !== fileToken) return;
      set({ oldText: '', newText: '', textPath: null, fileLoading: false, error: displayedError(error, DIFF_FAILED) });
    }
  };

  /** Opens the conflict dialog when Git left conflicted files in `root`. */
  const openIfConflicted = async (root: string, gen: number) => {
    let files: string[] = [];
    try {
      files = await api.conflictedFiles(root);
    } catch (error) {
      console.error('Failed to list conflicted files:', error);
    }
    if (gen !== generation || files.length === 0) return;
    set({ conflictDialogOpen: true, conflictRoot: root, ...(root === get().root ? { hasConflicts: true } : {}) });
  };

  /** Runs one state-changing operation with the result banner and the refreshes after it. */
  const operate = async (
    run: (root: string) => Promise<OperationResult>,
    opts: { failed: string; root?: string; conflicts?: 'always' | 'never'; loadAfter?: 'success' | 'always' },
  ): Promise<OperationResult | null> => {
    const panelRoot = get().root;
    const root = opts.root ?? panelRoot;
    if (!root) return null;
    const gen = generation;
    let result: OperationResult | null = null;
    try {
      result = await run(root);
      if (gen !== generation) return result;
      set({ lastResult: result });
    } catch (error) {
      if (gen === generation) set({ error: displayedError(error, opts.failed) });
    }
    refreshRepository(root, panelRoot);
    if (gen !== generation) return result;
    if (opts.conflicts === 'always') await openIfConflicted(root, gen);
    if (opts.loadAfter === 'always' || result?.success) await get().load();
    return result;
  };

  return {
    ...initialData(null),

    reset(root) {
      generation++;
      loadToken++;
      fileToken++;
      remoteAbort?.abort();
      remoteAbort = null;
      set(initialData(root));
    },

    async becomeReady() {
      set({ ready: true });
      await get().load();
    },

    async load() {
      const root = get().root;
      if (!root) return;
      const token = ++loadToken;
      set({ loading: true, error: null });
      try {
        const summary = await api.summary(root);
        if (token !== loadToken) return;
        if (!summary.isGitRepo) {
          set({ summary, branches: [], worktrees: [], commits: [], status: null, selectedFile: null, hasConflicts: false, loading: false });
          await loadFile();
          return;
        }
        set({ summary });
        const lists = await api.lists(root, get().scope === 'all');
        if (token !== loadToken) return;
        const kept = get().selectedFile;
        const selectedFile = kept !== null && lists.status.files.some((f) => f.path === kept) ? kept : (lists.status.files[0]?.path ?? null);
        set({
          branches: lists.branches,
          worktrees: lists.worktrees,
          commits: lists.commits,
          status: lists.status,
          selectedFile,
          hasConflicts: lists.conflicted.length > 0,
          loading: false,
        });
      } catch (error) {
        if (token !== loadToken) return;
        set({ error: displayedError(error, LOAD_FAILED), loading: false });
        return;
      }
      await loadFile();
    },

    setTab: (tab) => set({ tab }),
    setScope(scope) {
      if (scope === get().scope) return;
      set({ scope });
      void get().load();
    },
    setSearch: (search) => set({ search }),
    zoomBy: (step) => set({ zoom: steppedZoom(get().zoom, step) }),

    selectFile(path) {
      if (path === get().selectedFile && get().textPath === path) return;
      set({ selectedFile: path });
      void loadFile();
    },

    dismissResult: () => set({ lastResult: null }),
    dismissError: () => set({ error: null }),

    async runRemote(kind) {
      const root = get().root;
      if (!root || get().runningOperation !== null) return;
      const gen = generation;
      const abort = new AbortController();
      remoteAbort = abort;
      set({ runningOperation: kind, operationOutput: '', lastResult: null, error: null });
      await frames(2);
      let result: OperationResult | null = null;
      try {
        if (abort.signal.aborted) throw 'Cancelled';
        result = await api.remote(kind, root, {
          signal: abort.signal,
          onProgress: (chunk) => {
            if (gen === generation) set({ operationOutput: appendOutput(get().operationOutput, chunk.text) });
          },
        });
        if (gen === generation) set({ lastResult: result });
      } catch (error) {
        if (gen === generation) {
          if (abort.signal.aborted) set({ lastResult: { success: false, stdout: '', stderr: remoteCancelled(kind) } });
          else set({ error: displayedError(error, remoteFailed(kind)) });
        }
      }
      if (remoteAbort === abort) remoteAbort = null;
      refreshRepository(root);
      if (gen !== generation) return;
      set({ runningOperation: null, operationOutput: '' });
      if (result?.success) await get().load();
      if (kind === 'pull') {
        await openIfConflicted(root, gen);
        // A pull that stopped with conflicts also changed the branch: show it.
        if (!result?.success && get().conflictDialogOpen) await get().load();
      }
    },

    cancelRemote() {
      remoteAbort?.abort();
    },

    async switchBranch(name) {
      const { branches, switchingBranch } = get();
      const branch = branches.find((b) => b.name === name);
      if (!branch || branch.isCurrent || switchingBranch !== null) return;
      set({ switchingBranch: name, lastResult: null, error: null });
      const gen = generation;
      await operate(
        async (root) => {
          const result = await api.checkout(root, branch.name, branch.isRemote);
          // The selection belonged to the other branch's work tree: the load picks anew.
          if (result.success && gen === generation) set({ selectedFile: null });
          return result;
        },
        { failed: SWITCH_FAILED },
      );
      if (gen === generation) set({ switchingBranch: null });
    },

    openCherryPick(commit) {
      set({ cherryPickCommit: commit, targetBranch: initialTarget(get().branches), cherryPicking: false });
    },
    setTargetBranch: (name) => set({ targetBranch: name }),
    closeCherryPick() {
      if (!get().cherryPicking) set({ cherryPickCommit: null });
    },

    async confirmCherryPick() {
      const { cherryPickCommit: commit, targetBranch, cherryPicking } = get();
      if (!commit || !targetBranch || cherryPicking) return;
      const gen = generation;
      set({ cherryPicking: true, lastResult: null, error: null });
      await frames(2);
      await operate(
        async (root) => {
          const result = await api.cherryPick(root, commit.hash, targetBranch);
          if (result.success && gen === generation) set({ cherryPickCommit: null, cherryPicking: false, selectedFile: null });
          return result;
        },
        { failed: CHERRY_PICK_FAILED, conflicts: 'always' },
      );
      if (gen !== generation) return;
      set({ cherryPicking: false });
      // Stopped with conflicts: the conflict dialog takes over from this one.
      if (get().conflictDialogOpen) set({ cherryPickCommit: null });
    },

    async merge(fromBranch, toBranch, root) {
      if (get().mergingBranch !== null || get().rebasingBranch !== null) return;
      const gen = generation;
      set({ mergingBranch: fromBranch, lastResult: null, error: null });
      await operate((r) => api.merge(r, fromBranch, toBranch), { failed: MERGE_FAILED, root, conflicts: 'always', loadAfter: 'always' });
      if (gen === generation) set({ mergingBranch: null });
    },

    async rebase(upstreamBranch, branchToRebase) {
      if (get().mergingBranch !== null || get().rebasingBranch !== null) return;
      const gen = generation;
      set({ rebasingBranch: upstreamBranch, lastResult: null, error: null });
      await operate((r) => api.rebase(r, upstreamBranch, branchToRebase), { failed: REBASE_FAILED, conflicts: 'always', loadAfter: 'always' });
      if (gen === generation) set({ rebasingBranch: null });
    },

    async useInTerminal(entry, workspaceId) {
      const { root, openingBranch } = get();
      if (!root || !workspaceId || openingBranch !== null) return false;
      const gen = generation;
      const name = entry.branch.name;
      set({ openingBranch: name, error: null });
      let created = false;
      let opened = false;
      try {
        let path = entry.worktree?.path;
        if (!path) {
          path = (await api.ensureWorktree(root, name, entry.branch.isRemote)).path;
          created = true;
        }
        opened = await openInTerminal(workspaceId, path, localName(entry.branch));
      } catch (error) {
        if (gen === generation) set({ error: displayedError(error, OPEN_FAILED) });
      }
      if (gen !== generation) return opened;
      set({ openingBranch: null });
      if (created) {
        refreshRepository(root);
        await get().load();
      }
      return opened;
    },

    openConflicts(root) {
      set({ conflictDialogOpen: true, conflictRoot: root ?? get().root });
    },
    closeConflicts() {
      set({ conflictDialogOpen: false });
      void get().load();
    },
    async conflictsCompleted() {
      const { conflictRoot, root } = get();
      set({ conflictDialogOpen: false });
      refreshRepository(conflictRoot, root);
      await get().load();
    },
  };
});
