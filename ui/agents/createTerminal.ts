// Creating a terminal record for an agent of the catalog in the active workspace. The
// terminal view notices the new record, starts its shell and types the command line.
import { sessionsOfWorkspace, useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById, type Workspace } from '../stores/workspaceStore';
import { SHELL_AGENT_ID, type AgentDescriptor } from './catalog';
import { closeAgentPicker } from './pickerStore';

export interface AgentTerminalOptions {
  /** The terminal's own folder; none for a workspace with several source folders. */
  path: string | undefined;
  /** Type the agent's "resume latest" line instead of its start line (when it has one). */
  resumeLatest?: boolean;
  /** The branch of the worktree the terminal works in, shown after its title. */
  branch?: string;
}

/**
 * Adds a terminal running `agent` in `path` to `workspace` and returns the record: titled
 * with the agent's label (a plain shell "Terminal N"), the agent's command line to be typed.
 */
export function addAgentTerminal(workspace: Workspace, agent: AgentDescriptor, options: AgentTerminalOptions): TerminalSession {
  const { path, resumeLatest = false, branch } = options;
  const command =
    resumeLatest && agent.resumeLatestCommand ? agent.resumeLatestCommand(path) : agent.startCommand(path);
  const isShell = agent.id === SHELL_AGENT_ID;
  const sessions = useSessionStore.getState();
  const count = sessionsOfWorkspace(sessions, workspace.id).length;
  const title = isShell ? `Terminal ${count + 1}` : agent.label;

  return sessions.addSession(workspace.id, path, isShell || command === '' ? undefined : command, {
    title: branch ? `${title} (${branch})` : title,
    agentType: agent.id,
    agentCommand: command === '' ? undefined : command,
    agentStatus: isShell ? 'idle' : 'running',
    autoResume: isShell ? false : agent.supportsAutoResume,
  });
}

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
  const session = addAgentTerminal(workspace, agent, { path, resumeLatest });
  closeAgentPicker();
  return session;
}
