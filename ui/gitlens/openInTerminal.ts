// "Use in terminal" / "Create and use": a terminal of the active workspace goes to work in a
// branch's worktree. The active terminal is moved there (its shell restarts in that
// folder), unless an agent is working in it: then a new terminal is opened beside it, so
// the agent's work goes on; only when the workspace has no room for another pane is the
// user asked, as closing a pane asks, before the agent's terminal is moved.
import { endTerminalsAsked } from '../agents/endAgents';
import { isAgentWorking, useAgentStateStore } from '../stores/agentStateStore';
import { terminalFolder } from '../stores/selectors';
import { sessionById, sessionsOfWorkspace, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { samePath } from './worktreeEntries';

/** The panes a workspace shows at most. */
export const MAX_TERMINALS = 4;

export type TerminalChoice =
  /** Move this terminal (no agent works in it, or it already runs there). */
  | { kind: 'move'; terminalId: string }
  /** Open a new terminal there. */
  | { kind: 'new' }
  /** Ask before moving this terminal, whose agent is working. */
  | { kind: 'ask'; terminalId: string };

export interface ChoiceFacts {
  /** The active terminal of the workspace, with its folder. */
  active: { id: string; folder: string | null } | null;
  /** Whether an agent is working in the active terminal. */
  activeWorking: boolean;
  /** How many terminals the workspace has. */
  terminalCount: number;
}

/** Which terminal goes to work in `path`. */
export function chooseTerminal(path: string, facts: ChoiceFacts): TerminalChoice {
  const { active } = facts;
  if (!active) return { kind: 'new' };
  if (active.folder !== null && samePath(active.folder, path)) return { kind: 'move', terminalId: active.id };
  if (!facts.activeWorking) return { kind: 'move', terminalId: active.id };
  return facts.terminalCount < MAX_TERMINALS ? { kind: 'new' } : { kind: 'ask', terminalId: active.id };
}

/**
 * Points a terminal of workspace `workspaceId` at `path` under `title` and makes it active.
 * Resolves to false when the user declined to end a working agent (nothing changed).
 */
export async function openInTerminal(workspaceId: string, path: string, title: string): Promise<boolean> {
  const sessions = useSessionStore.getState();
  const workspaces = useWorkspaceStore.getState();
  if (!workspaceById(workspaces, workspaceId)) return false;
  const active = sessionById(sessions, sessions.activeSessionId);
  const inWorkspace = active && active.workspaceId === workspaceId ? active : undefined;
  const choice = chooseTerminal(path, {
    active: inWorkspace ? { id: inWorkspace.id, folder: terminalFolder(inWorkspace, workspaces) } : null,
    activeWorking: inWorkspace ? isAgentWorking(useAgentStateStore.getState(), inWorkspace.id) : false,
    terminalCount: sessionsOfWorkspace(sessions, workspaceId).length,
  });
  const move = (id: string) => {
    const store = useSessionStore.getState();
    store.updateSessionSourcePath(id, path);
    store.updateSessionTitle(id, title);
    store.setActiveSession(id);
  };
  if (choice.kind === 'new') {
    useSessionStore.getState().addSession(workspaceId, path, undefined, { title });
    return true;
  }
  if (choice.kind === 'move') {
    move(choice.terminalId);
    return true;
  }
  let moved = false;
  await endTerminalsAsked([choice.terminalId], () => {
    move(choice.terminalId);
    moved = true;
  });
  return moved;
}
