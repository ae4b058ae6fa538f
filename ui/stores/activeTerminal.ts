// The active terminal follows the active workspace: selecting a workspace makes the
// terminal that was last active in it active again (its first terminal when none was), so
// the keyboard, the "seen" mark of a finished response and the project root of a
// workspace with several folders go with the workspace the user looks at.
import { sessionsOfWorkspace, useSessionStore, type TerminalSession } from './sessionStore';
import { useWorkspaceStore } from './workspaceStore';

/**
 * The terminal to make active when `workspaceId` is selected: the active one if it is in
 * that workspace, else the one last active there, else its first; null when it has none.
 */
export function terminalToActivate(
  sessions: readonly TerminalSession[],
  workspaceId: string | null,
  activeSessionId: string | null,
  lastActive: ReadonlyMap<string, string>,
): string | null {
  const own = sessionsOfWorkspace({ sessions }, workspaceId);
  const pick = [activeSessionId, workspaceId === null ? undefined : lastActive.get(workspaceId)];
  for (const id of pick) if (id && own.some((s) => s.id === id)) return id;
  return own[0]?.id ?? null;
}

/** Starts following the active workspace (wired once per window); returns the stop. */
export function followActiveWorkspace(): () => void {
  const lastActive = new Map<string, string>();
  const note = (activeSessionId: string | null) => {
    const session = useSessionStore.getState().sessions.find((s) => s.id === activeSessionId);
    if (session) lastActive.set(session.workspaceId, session.id);
  };
  note(useSessionStore.getState().activeSessionId);
  const stopSessions = useSessionStore.subscribe((s, prev) => {
    if (s.activeSessionId !== prev.activeSessionId) note(s.activeSessionId);
  });
  const stopWorkspaces = useWorkspaceStore.subscribe((w, prev) => {
    if (w.activeWorkspaceId === prev.activeWorkspaceId) return;
    const sessions = useSessionStore.getState();
    const next = terminalToActivate(sessions.sessions, w.activeWorkspaceId, sessions.activeSessionId, lastActive);
    if (next && next !== sessions.activeSessionId) sessions.setActiveSession(next);
  });
  return () => {
    stopSessions();
    stopWorkspaces();
  };
}
