// Facts derived from the workspace and terminal model, each computed by one rule here.
//
// Two folders are easy to confuse and are deliberately different:
// - a terminal's folder (`terminalFolder`) is where its shell runs and what its agent runs
//   snapshot: its own `sourcePath`, else its workspace's `path`;
// - the project root (`projectRoot`) is what the side panels (review, Git Lens, skills,
//   source tree) work on: the active terminal's own `sourcePath` in a workspace with
//   several source folders, else the workspace's `path`.
// They differ for a multi-source workspace that still has a path (its terminals without a
// folder of their own run there, yet the panels wait for a terminal with a source path),
// and for a terminal that keeps the folder it was started in after its workspace's path
// was edited (it goes on running there; the panels follow the workspace's new path).
import type { TerminalSession } from './sessionStore';
import { workspaceById, type Workspace } from './workspaceStore';

/** The folder a terminal runs in, or null (the backend then uses its default folder). */
export function terminalFolder(
  session: Pick<TerminalSession, 'sourcePath' | 'workspaceId'>,
  workspaces: { workspaces: readonly Workspace[] },
): string | null {
  return session.sourcePath || workspaceById(workspaces, session.workspaceId)?.path || null;
}

/** The folder the side panels work on, or null when there is none. */
export function projectRoot(
  workspace: Pick<Workspace, 'path' | 'multiSource'> | null | undefined,
  activeSession: Pick<TerminalSession, 'sourcePath'> | null | undefined,
): string | null {
  if (!workspace) return null;
  return (workspace.multiSource ? activeSession?.sourcePath : workspace.path) || null;
}
