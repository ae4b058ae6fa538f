// What the workspace dialogs and start-up do with the two stores.
import { invoke } from '../bridge/ipc';
import { sessionsOfWorkspace, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore, type Workspace } from '../stores/workspaceStore';

export const MAX_NAME_LENGTH = 100;
export const NAME_REQUIRED = 'Name is required';
export const NAME_TOO_LONG = `String must contain at most ${MAX_NAME_LENGTH} character(s)`;
export const OPENSPEC_INIT_COMMAND = 'openspec init';

/** The name field's error text, or null when the name is accepted (a blank is accepted). */
export function validateWorkspaceName(name: string): string | null {
  if (name.length === 0) return NAME_REQUIRED;
  if (name.length > MAX_NAME_LENGTH) return NAME_TOO_LONG;
  return null;
}

/**
 * Joins a folder and a name with one separator: "\" when the folder has "\" and no "/",
 * else "/"; trailing separators of the folder and leading ones of the name are dropped.
 */
export function joinPath(folder: string, name: string): string {
  const sep = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  let end = folder.length;
  while (end > 0 && folder[end - 1] === sep) end--;
  let start = 0;
  while (start < name.length && name[start] === sep) start++;
  return folder.slice(0, end) + sep + name.slice(start);
}

export interface WorkspaceForm {
  name: string;
  path: string;
  multiSource: boolean;
  color: string;
  openspecInit: boolean;
}

async function openspecFolderMissing(path: string): Promise<boolean> {
  return !(await invoke('dir_exists', { path: joinPath(path, 'openspec') }));
}

/**
 * Creates the workspace from the New Workspace dialog (it becomes active). With
 * "Initialize OpenSpec" and a path, a terminal that types "openspec init" is added unless
 * the folder already has an openspec folder.
 */
export async function createWorkspaceFromForm(form: WorkspaceForm): Promise<Workspace> {
  const path = form.path === '' ? undefined : form.path;
  const workspace = useWorkspaceStore.getState().createWorkspace({
    name: form.name,
    path,
    multiSource: form.multiSource,
    color: form.color,
    openspecInitRequested: form.openspecInit,
  });
  if (form.openspecInit && path !== undefined) {
    try {
      if (await openspecFolderMissing(path)) {
        useSessionStore.getState().addSession(workspace.id, path, OPENSPEC_INIT_COMMAND);
      }
    } catch (error) {
      console.error('Failed to check the openspec folder:', error);
    }
  }
  return workspace;
}

/**
 * Applies the Edit Workspace dialog. Switching "Multiple sources" either way closes every
 * terminal of the workspace; switching it on also drops the path.
 */
export function applyWorkspaceEdit(workspace: Workspace, form: Omit<WorkspaceForm, 'openspecInit'>): void {
  let path: string | undefined = form.path === '' ? undefined : form.path;
  if (form.multiSource !== workspace.multiSource) {
    useSessionStore.getState().clearSessionsByWorkspace(workspace.id);
    if (form.multiSource) path = undefined;
  }
  useWorkspaceStore.getState().updateWorkspace(workspace.id, {
    name: form.name,
    path,
    multiSource: form.multiSource,
    color: form.color,
  });
}

/**
 * Start-up check, after every store is loaded: each workspace that asked for
 * "openspec init" and has a path but still no openspec folder gets that command typed
 * into its first terminal (made active), or into a new terminal. The request is never
 * cleared, so this repeats at every start until the folder exists.
 */
export async function runOpenSpecStartupCheck(): Promise<void> {
  for (const workspace of useWorkspaceStore.getState().workspaces) {
    if (!workspace.openspecInitRequested || !workspace.path) continue;
    let missing: boolean;
    try {
      missing = await openspecFolderMissing(workspace.path);
    } catch (error) {
      console.error(`Failed to check the openspec folder of ${workspace.name}:`, error);
      continue;
    }
    if (!missing) continue;
    const sessions = useSessionStore.getState();
    const first = sessionsOfWorkspace(sessions, workspace.id)[0];
    if (first) {
      sessions.setSessionInitCommand(first.id, OPENSPEC_INIT_COMMAND);
      sessions.setActiveSession(first.id);
    } else {
      sessions.addSession(workspace.id, workspace.path, OPENSPEC_INIT_COMMAND);
    }
  }
}
