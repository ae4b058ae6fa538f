// The active project: the active workspace, its active terminal and the root folder that
// the side panels (review, Git Lens, skills, source tree) work on.
import { useMemo } from 'react';
import { projectRoot } from './selectors';
import { sessionById, useSessionStore, type TerminalSession } from './sessionStore';
import { useWorkspaceStore, workspaceById, type Workspace } from './workspaceStore';

export interface ActiveProject {
  workspace: Workspace | null;
  activeSession: TerminalSession | null;
  rootPath: string | null;
  isMultiSource: boolean;
}

export function activeProjectOf(
  workspaces: readonly Workspace[],
  activeWorkspaceId: string | null,
  sessions: readonly TerminalSession[],
  activeSessionId: string | null,
): ActiveProject {
  const workspace = workspaceById({ workspaces }, activeWorkspaceId) ?? null;
  const session = sessionById({ sessions }, activeSessionId) ?? null;
  const activeSession = workspace && session && session.workspaceId === workspace.id ? session : null;
  return { workspace, activeSession, rootPath: projectRoot(workspace, activeSession), isMultiSource: workspace?.multiSource === true };
}

export function useActiveProject(): ActiveProject {
  const workspaces = useWorkspaceStore((s) => s.workspaces);
  const activeWorkspaceId = useWorkspaceStore((s) => s.activeWorkspaceId);
  const sessions = useSessionStore((s) => s.sessions);
  const activeSessionId = useSessionStore((s) => s.activeSessionId);
  return useMemo(
    () => activeProjectOf(workspaces, activeWorkspaceId, sessions, activeSessionId),
    [workspaces, activeWorkspaceId, sessions, activeSessionId],
  );
}
