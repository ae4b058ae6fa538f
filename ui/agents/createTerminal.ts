// Creating a terminal record for an agent of the catalog in the active workspace. The
// terminal view notices the new record, starts its shell and types the command line.
import { sessionsOfWorkspace, useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { SHELL_AGENT_ID, type AgentDescriptor } from './catalog';
import { closeAgentPicker } from './pickerStore';

/**
 * Adds a terminal running `agent` to the active workspace and closes the picker. With
 * `resumeLatest` the agent's "resume latest" line is typed instead of its start line (when
 * it has one). Returns the new record, or null when no workspace is active.
 */
export function createTerminalFromCatalog(agent: AgentDescriptor, resumeLatest: boolean): TerminalSession | null {
  const workspaces = useWorkspaceStore.getState();
  const workspace = workspaceById(workspaces, workspaces.activeWorkspaceId);
  if (!workspace) return null;

  // A workspace with several source folders has no one project path to pass.
  const path = workspace.multiSource ? undefined : workspace.path;
  const command =
    resumeLatest && agent.resumeLatestCommand ? agent.resumeLatestCommand(path) : agent.startCommand(path);
  const isShell = agent.id === SHELL_AGENT_ID;
  const sessions = useSessionStore.getState();
  const count = sessionsOfWorkspace(sessions, workspace.id).length;

  const session = sessions.addSession(workspace.id, path, isShell || command === '' ? undefined : command, {
    title: isShell ? `Terminal ${count + 1}` : agent.label,
    agentType: agent.id,
    agentCommand: command === '' ? undefined : command,
    agentStatus: isShell ? 'idle' : 'running',
    autoResume: isShell ? false : agent.supportsAutoResume,
  });
  closeAgentPicker();
  return session;
}
