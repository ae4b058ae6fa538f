// WorkspaceStore: the workspaces in creation order and the active one. Every change saves
// the whole workspaces document.
import { create } from 'zustand';
import { isPlainObject, newId, nowIso, orderKeys, type JsonObject } from './ids';
import { nextPaletteColor } from './palette';
import { useSessionStore } from './sessionStore';
import { loadDocument, logSaveFailure, storageService, type Repaired } from './storageService';

export interface Workspace {
  id: string;
  name: string;
  path?: string;
  multiSource: boolean;
  color: string;
  openspecInitRequested: boolean;
  /**
   * The files Git ignores (relative to the repository root) that the user chose to copy into
   * each new worktree of an agent; absent until the user has chosen (older documents).
   */
  worktreeCopyFiles?: string[];
  createdAt: string;
  updatedAt: string;
  [unknownKey: string]: unknown;
}

export const WORKSPACE_KEYS = [
  'id', 'name', 'path', 'multiSource', 'color', 'openspecInitRequested', 'worktreeCopyFiles', 'createdAt', 'updatedAt',
] as const;

export interface WorkspaceInput {
  name: string;
  path?: string;
  multiSource?: boolean;
  color?: string;
  openspecInitRequested?: boolean;
}

export interface WorkspaceChanges {
  name?: string;
  path?: string;
  multiSource?: boolean;
  color?: string;
  openspecInitRequested?: boolean;
  worktreeCopyFiles?: string[];
}

interface WorkspacesDocument {
  workspaces: Workspace[];
  activeWorkspaceId: string | null;
}

export interface WorkspaceState extends WorkspacesDocument {
  isHydrated: boolean;
  hydrate(): Promise<void>;
  addWorkspace(input: WorkspaceInput): Workspace;
  /** The name views use for addWorkspace. */
  createWorkspace(input: WorkspaceInput): Workspace;
  updateWorkspace(id: string, changes: WorkspaceChanges): void;
  deleteWorkspace(id: string): void;
  setActiveWorkspace(id: string | null): void;
}

function emptyDocument(): WorkspacesDocument {
  return { workspaces: [], activeWorkspaceId: null };
}

/**
 * Fills the workspaces document's defaults: a workspace without a colour gets the next
 * palette colour, missing flags are false. Unknown keys inside records are kept.
 */
export function repairWorkspacesDocument(value: unknown): Repaired<WorkspacesDocument> {
  if (!isPlainObject(value)) return { state: emptyDocument(), rejected: true };
  const raw = value.workspaces;
  const list = Array.isArray(raw) ? raw : [];
  const records = list.filter(isPlainObject);
  const workspaces = records.map((w) =>
    orderKeys<Workspace>(
      {
        ...w,
        multiSource: w.multiSource === true,
        openspecInitRequested: w.openspecInitRequested === true,
        color: typeof w.color === 'string' && w.color !== '' ? w.color : nextPaletteColor(),
        // A damaged choice counts as none made: the user is asked again.
        worktreeCopyFiles: isTextList(w.worktreeCopyFiles) ? w.worktreeCopyFiles : undefined,
      } as Workspace,
      WORKSPACE_KEYS,
    ),
  );
  const active = value.activeWorkspaceId;
  return {
    state: { workspaces, activeWorkspaceId: typeof active === 'string' && active !== '' ? active : null },
    rejected: (raw !== undefined && !Array.isArray(raw)) || records.length !== list.length,
  };
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === 'string');
}

export function serializeWorkspaces(doc: WorkspacesDocument): string {
  return JSON.stringify({
    workspaces: doc.workspaces.map((w) => orderKeys(w, WORKSPACE_KEYS)),
    activeWorkspaceId: doc.activeWorkspaceId,
  });
}

/** The workspace with this id, if any. */
export function workspaceById(state: { workspaces: readonly Workspace[] }, id: string | null): Workspace | undefined {
  return id === null ? undefined : state.workspaces.find((w) => w.id === id);
}

export const useWorkspaceStore = create<WorkspaceState>()((set, get) => {
  const commit = (doc: Partial<WorkspacesDocument>) => {
    set(doc);
    const { workspaces, activeWorkspaceId } = get();
    storageService
      .save('workspaces', serializeWorkspaces({ workspaces, activeWorkspaceId }))
      .catch(logSaveFailure('workspaces'));
  };

  const addWorkspace = (input: WorkspaceInput): Workspace => {
    const now = nowIso();
    const workspace = orderKeys<Workspace>(
      {
        id: newId(),
        name: input.name,
        path: input.path,
        multiSource: input.multiSource ?? false,
        color: input.color ?? nextPaletteColor(),
        openspecInitRequested: input.openspecInitRequested ?? false,
        createdAt: now,
        updatedAt: now,
      },
      WORKSPACE_KEYS,
    );
    commit({ workspaces: [...get().workspaces, workspace], activeWorkspaceId: workspace.id });
    return workspace;
  };

  return {
    ...emptyDocument(),
    isHydrated: false,

    async hydrate() {
      const doc = await loadDocument('workspaces', repairWorkspacesDocument, emptyDocument);
      set({ ...doc, isHydrated: true });
    },

    addWorkspace,
    createWorkspace: addWorkspace,

    updateWorkspace(id, changes) {
      const workspaces = get().workspaces.map((w) => {
        if (w.id !== id) return w;
        const next: JsonObject = { ...w, ...changes, id: w.id, updatedAt: nowIso() };
        // A change to undefined (a path set to none) removes that key.
        for (const k of Object.keys(changes)) if ((changes as JsonObject)[k] === undefined) delete next[k];
        return orderKeys(next as Workspace, WORKSPACE_KEYS);
      });
      commit({ workspaces });
    },

    deleteWorkspace(id) {
      const workspaces = get().workspaces.filter((w) => w.id !== id);
      const active = get().activeWorkspaceId;
      commit({ workspaces, activeWorkspaceId: active === id ? (workspaces[0]?.id ?? null) : active });
      // A workspace's terminals go with it: no hidden shell outlives its workspace.
      useSessionStore.getState().clearSessionsByWorkspace(id);
    },

    setActiveWorkspace(id) {
      commit({ activeWorkspaceId: id });
    },
  };
});
