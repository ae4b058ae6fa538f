// One repository status per project root, for every view that shows one (the branch labels
// of the workspace rows, the Source section's branch). A root's `project_status` is asked
// when a view's trigger refreshes it, after an agent run in a terminal of that folder
// completes, and after each Git operation the page runs (`refresh`). Refreshes asked in the
// same turn of the event loop share one call; one asked while a call is under way runs
// once more after it, so that the answer is never older than the request.
import { create } from 'zustand';
import { invoke } from '../bridge/ipc';
import type { ProjectStatus } from '../bridge/types';
import { errorText } from '../lib/errorText';
import { useRunSignalsStore } from './runSignalsStore';
import { terminalFolder } from './selectors';
import { sessionById, useSessionStore } from './sessionStore';
import { useWorkspaceStore } from './workspaceStore';

export type RepositoryStatus =
  | { status: ProjectStatus; error: null }
  /** `cause` is what the call failed with (a bridge error text, or a script error object). */
  | { status: null; error: string; cause: unknown };

export interface RepositoryState {
  /** The last answer for every root asked in this page run. */
  statuses: Readonly<Record<string, RepositoryStatus>>;
  /** Asks the root's status again; resolves once an answer newer than this call is in. */
  refresh(root: string): Promise<void>;
  /** Refreshes the root only when some view has asked for it before. */
  refreshIfKnown(root: string): Promise<void>;
}

interface Pending {
  /** A call has been made and its answer is still out. */
  started: boolean;
  /** Another call is to follow the one under way. */
  again: boolean;
  done: Promise<void>;
}

export const useRepositoryStore = create<RepositoryState>()((set, get) => {
  const pending = new Map<string, Pending>();

  const fetchOnce = async (root: string) => {
    let answer: RepositoryStatus;
    try {
      answer = { status: await invoke('project_status', { rootPath: root }), error: null };
    } catch (error) {
      answer = { status: null, error: errorText(error, 'Failed to read the repository status'), cause: error };
    }
    set({ statuses: { ...get().statuses, [root]: answer } });
  };

  const refresh = (root: string): Promise<void> => {
    const current = pending.get(root);
    if (current) {
      if (current.started) current.again = true;
      return current.done;
    }
    const entry: Pending = { started: false, again: false, done: Promise.resolve() };
    entry.done = (async () => {
      // Let the other requests of this turn join this call.
      await Promise.resolve();
      do {
        entry.again = false;
        entry.started = true;
        await fetchOnce(root);
      } while (entry.again);
      pending.delete(root);
    })();
    pending.set(root, entry);
    return entry.done;
  };

  return {
    statuses: {},
    refresh,
    refreshIfKnown: (root) => (root in get().statuses || pending.has(root) ? refresh(root) : Promise.resolve()),
  };
});

/**
 * The branch a repository's status names: its branch, or "HEAD" when Git names none. A
 * folder outside a repository has no branch (null): a label saying "main" there would be
 * read as a fact about the folder.
 */
function branchOf(status: ProjectStatus): string | null {
  return status.isGitRepo ? (status.branch ?? 'HEAD') : null;
}

/**
 * A root's branch label: undefined until its status is answered; null when there is no
 * branch to show (the folder is not in a repository, or asking failed); else the branch.
 */
export function branchLabel(state: Pick<RepositoryState, 'statuses'>, root: string | null | undefined): string | null | undefined {
  const entry = root ? state.statuses[root] : undefined;
  if (!entry) return undefined;
  return entry.status ? branchOf(entry.status) : null;
}

/** The branch of a root known to be in a repository, else undefined. */
export function knownBranch(state: Pick<RepositoryState, 'statuses'>, root: string | null | undefined): string | undefined {
  const entry = root ? state.statuses[root] : undefined;
  return (entry?.status && branchOf(entry.status)) ?? undefined;
}

/**
 * Refreshes the status of a terminal's folder each time an agent run in that terminal
 * completes (the agent may have changed files or the branch), for the roots the views have
 * asked for. Returns the function that stops it.
 */
export function refreshAfterRunCompletions(): () => void {
  return useRunSignalsStore.subscribe((state, prev) => {
    const completion = state.lastRunCompletion;
    if (!completion || completion === prev.lastRunCompletion) return;
    const session = sessionById(useSessionStore.getState(), completion.sessionId);
    const folder = session && terminalFolder(session, useWorkspaceStore.getState());
    if (folder) void useRepositoryStore.getState().refreshIfKnown(folder);
  });
}
