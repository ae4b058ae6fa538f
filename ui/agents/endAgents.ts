// Before terminals are ended (a pane closed, a workspace deleted, a workspace switched to
// or from several sources), the user is asked about each one whose agent is still
// working; nothing is asked when none is.
import { useConfirmStore } from '../components/confirmStore';
import { isAgentWorking, terminalAgentState, useAgentStateStore } from '../stores/agentStateStore';
import { sessionsOfWorkspace, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { agentLabel } from './catalog';

export interface WorkingTerminal {
  /** The agent's display name. */
  agent: string;
  /** The terminal's title. */
  title: string;
}

/** The question about the working terminals, or null when there is none. */
export function endQuestion(working: readonly WorkingTerminal[]): string | null {
  if (working.length === 0) return null;
  const lines = working.map((w) => `${w.agent} is still working in ${w.title}.`);
  return `${lines.join('\n')} ${working.length === 1 ? 'End it?' : 'End them?'}`;
}

/** The terminals among `terminalIds` whose agent is working, in the given order. */
export function workingTerminals(terminalIds: readonly string[]): WorkingTerminal[] {
  const states = useAgentStateStore.getState();
  const sessions = useSessionStore.getState().sessions;
  return terminalIds
    .filter((id) => isAgentWorking(states, id))
    .map((id) => {
      const session = sessions.find((s) => s.id === id);
      return {
        agent: agentLabel(terminalAgentState(states, id).agent ?? session?.agentType),
        title: session?.title ?? 'Terminal',
      };
    });
}

/**
 * Runs `end` (which ends the terminals `terminalIds`) at once when no agent works in them,
 * else once the user has said yes; the promise settles when that is decided.
 */
export function endTerminalsAsked(terminalIds: readonly string[], end: () => void): Promise<void> {
  const message = endQuestion(workingTerminals(terminalIds));
  if (message === null) {
    end();
    return Promise.resolve();
  }
  return useConfirmStore
    .getState()
    .ask({ title: 'Agent still working', message, confirmLabel: 'End' })
    .then((yes) => {
      if (yes) end();
    });
}

/** Closes a terminal, after asking when its agent is working. */
export function closeTerminal(terminalId: string): Promise<void> {
  return endTerminalsAsked([terminalId], () => useSessionStore.getState().removeSession(terminalId));
}

/** Deletes a workspace with its terminals, after asking when an agent in one is working. */
export function deleteWorkspace(workspaceId: string): Promise<void> {
  const ids = sessionsOfWorkspace(useSessionStore.getState(), workspaceId).map((s) => s.id);
  return endTerminalsAsked(ids, () => useWorkspaceStore.getState().deleteWorkspace(workspaceId));
}
