// The agent picker dialog ("Choose AI Terminal"): one card per agent of the catalog with
// its detected state, from which the user starts, resumes or installs an agent.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge/ipc';
import type { AgentDetection } from '../bridge/types';
import { Modal } from '../components/Modal';
import { Spinner } from '../components/Spinner';
import { errorText } from '../lib/errorText';
import { useRepositoryStore } from '../stores/repositoryStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { DEFAULT_AGENT_ID, detectableAgents, pickerOrder, SHELL_AGENT_ID, type AgentDescriptor } from './catalog';
import { createTerminalFromCatalog } from './createTerminal';
import { closeAgentPicker, useAgentPickerOpen } from './pickerStore';
import { WorktreeForm } from './WorktreeForm';
import { worktreeRoot } from './worktreeAgent';

/** Mounted once in the main window; shows the dialog while the picker is open. */
export function AgentPicker() {
  const open = useAgentPickerOpen();
  // Every opening mounts a fresh dialog: not ready, no detection results, no error line.
  return open ? <AgentPickerDialog /> : null;
}

function AgentPickerDialog() {
  const [ready, setReady] = useState(false);
  const [detections, setDetections] = useState<Record<string, AgentDetection>>({});
  // Agents being installed; each card's own "Install" is disabled while its agent installs.
  const [installing, setInstalling] = useState<ReadonlySet<string>>(() => new Set());
  const [error, setError] = useState<string | null>(null);
  // False once the dialog has closed: answers that arrive later are dropped.
  const mounted = useRef(true);
  // Agents that an install reported as installed but that still do not answer their version
  // probe, with what the probe said.
  const [unusable, setUnusable] = useState<Record<string, string>>({});
  // The agent whose "New worktree..." step is shown instead of the cards.
  const [worktreeAgent, setWorktreeAgent] = useState<AgentDescriptor | null>(null);
  const workspace = useWorkspaceStore((s) => workspaceById(s, s.activeWorkspaceId));
  const root = worktreeRoot(workspace);
  // "New worktree..." is offered only for a workspace whose one folder is in a Git repository.
  const inRepository = useRepositoryStore((s) => (root ? s.statuses[root]?.status?.isGitRepo === true : false));
  useEffect(() => {
    if (root && !(root in useRepositoryStore.getState().statuses)) void useRepositoryStore.getState().refresh(root);
  }, [root]);
  const onWorktree = inRepository ? setWorktreeAgent : undefined;

  const detect = useCallback((agent: AgentDescriptor, afterInstall = false) => {
    const store = (d: AgentDetection) => {
      if (!mounted.current) return;
      setDetections((all) => ({ ...all, [agent.id]: d }));
      if (afterInstall && !d.installed) {
        setUnusable((all) => ({ ...all, [agent.id]: d.probeOutput || `${agent.executable} --version gave no output` }));
      }
    };
    invoke('agent_detect', { agentType: agent.id }).then(store, () =>
      store({ agentType: agent.id, installed: false, version: null, command: agent.executable, probeOutput: null }),
    );
  }, []);

  // Ready two animation frames after opening, so the dialog paints before the probes
  // start; then every agent is detected at once (answers come back in any order). The
  // dialog is new at each opening, so no earlier results are left to forget.
  useEffect(() => {
    mounted.current = true;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => {
        setReady(true);
        for (const agent of detectableAgents()) detect(agent);
      });
    });
    return () => {
      mounted.current = false;
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [detect]);

  const install = async (agent: AgentDescriptor) => {
    setError(null);
    setUnusable(({ [agent.id]: _dropped, ...rest }) => rest);
    setInstalling((all) => new Set(all).add(agent.id));
    let succeeded = false;
    try {
      const result = await invoke('agent_install', { agentType: agent.id });
      succeeded = result.success;
      if (!result.success && mounted.current) {
        setError(result.stderr || result.stdout || `Failed to install ${agent.label}`);
      }
    } catch (e) {
      if (mounted.current) setError(errorText(e));
    }
    if (!mounted.current) return;
    setInstalling((all) => {
      const next = new Set(all);
      next.delete(agent.id);
      return next;
    });
    // A successful install turns the card to "Installed"; one that left the agent unable
    // to answer its version probe says so on the card.
    detect(agent, succeeded);
  };

  // The plain shell needs no detection: it sits below the list, always in view.
  const agents = pickerOrder().filter((a) => a.id !== SHELL_AGENT_ID);
  const shell = pickerOrder().find((a) => a.id === SHELL_AGENT_ID);

  return (
    <Modal
      title="Choose AI Terminal"
      description="OpenCode is selected first by default. Missing agents can be installed globally."
      onClose={closeAgentPicker}
      widthClass="max-w-3xl"
      look="large"
      backdropTestId="agent-picker-backdrop"
    >
      {ready && worktreeAgent && workspace ? (
        <WorktreeForm workspace={workspace} agent={worktreeAgent} onBack={() => setWorktreeAgent(null)} />
      ) : ready ? (
        <>
          <div className="overflow-y-auto p-5" style={{ maxHeight: 'min(720px, calc(100vh - 260px))' }}>
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
              {agents.map((agent) => (
                <AgentCard
                  key={agent.id}
                  agent={agent}
                  detection={detections[agent.id]}
                  installing={installing.has(agent.id)}
                  unusable={unusable[agent.id]}
                  onInstall={() => void install(agent)}
                  onWorktree={onWorktree}
                />
              ))}
            </div>
            {error !== null && (
              <p
                role="alert"
                ref={(el) => el?.scrollIntoView?.({ block: 'nearest' })}
                className="mt-4 whitespace-pre-wrap break-words text-sm text-red-700 dark:text-red-400"
              >
                {error}
              </p>
            )}
          </div>
          {shell && <ShellRow agent={shell} onWorktree={onWorktree} />}
        </>
      ) : (
        <div className="flex items-center justify-center gap-3 p-10 text-sm text-muted-foreground">
          <Spinner size={20} />
          <span>Loading agents...</span>
        </div>
      )}
    </Modal>
  );
}

type CardState = 'loading' | 'installed' | 'missing';

interface AgentCardProps {
  agent: AgentDescriptor;
  detection: AgentDetection | undefined;
  /** This agent is being installed. */
  installing: boolean;
  /** What the version probe said after an install that reported success, if it failed. */
  unusable?: string;
  onInstall(): void;
  /** Offered when the workspace's folder is in a Git repository: starts the worktree step. */
  onWorktree?: (agent: AgentDescriptor) => void;
}

const buttonClass =
  'inline-flex items-center justify-center gap-2 rounded-md px-3 py-1.5 text-sm font-medium transition-opacity disabled:cursor-not-allowed disabled:opacity-60';
const primaryButton = `${buttonClass} bg-primary text-primary-foreground hover:opacity-90`;
const secondaryButton = `${buttonClass} border border-border hover:bg-accent hover:text-accent-foreground`;

function AgentCard({ agent, detection, installing, unusable, onInstall, onWorktree }: AgentCardProps) {
  const isDefault = agent.id === DEFAULT_AGENT_ID;
  const state: CardState =
    agent.id === SHELL_AGENT_ID ? 'installed' : !detection ? 'loading' : detection.installed ? 'installed' : 'missing';
  const version = state === 'installed' ? detection?.version : null;

  return (
    <div
      data-testid={`agent-card-${agent.id}`}
      className={`flex flex-col gap-2 rounded-lg border p-4 ${
        isDefault ? 'border-primary ring-1 ring-primary/40' : 'border-border'
      }`}
    >
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <span className="font-semibold">{agent.label}</span>
          {isDefault && (
            <span className="rounded-full bg-primary px-2 py-0.5 text-xs text-primary-foreground">Default</span>
          )}
        </div>
        <StatusChip state={state} />
      </div>
      <p className="text-sm text-muted-foreground">{agent.description}</p>
      <p className="font-mono text-xs text-muted-foreground">
        {`Command: ${agent.executable || 'shell'}${version ? ` · v${version}` : ''}`}
      </p>
      {state === 'missing' && unusable !== undefined && (
        <div
          role="status"
          data-testid={`agent-unusable-${agent.id}`}
          className="rounded-md border border-amber-500/40 bg-amber-500/10 p-2 text-xs"
        >
          <p className="font-medium text-amber-700 dark:text-amber-300">
            {`The install reported success, but ${agent.label} does not answer its version probe:`}
          </p>
          <pre className="mt-1 max-h-32 overflow-auto whitespace-pre-wrap break-words font-mono text-muted-foreground">
            {unusable}
          </pre>
        </div>
      )}
      {agent.installCommand && (
        // The line keeps its place in every state, so a card does not grow (and move the
        // cards below it) when its detection answers "Missing".
        <p
          className={`break-all font-mono text-xs text-muted-foreground ${state === 'missing' ? '' : 'invisible'}`}
          aria-hidden={state !== 'missing'}
          title="Runs in a login shell"
        >
          {`Install command: ${agent.installCommand}`}
        </p>
      )}
      <div className="mt-1 flex flex-wrap items-center gap-2">
        {state === 'loading' && (
          <button type="button" className={secondaryButton} disabled>
            Loading...
          </button>
        )}
        {state === 'installed' && (
          <>
            <button type="button" className={primaryButton} onClick={() => createTerminalFromCatalog(agent, false)}>
              Start
            </button>
            {onWorktree && <WorktreeButton agent={agent} onWorktree={onWorktree} />}
            {agent.resumeLatestCommand && (
              <button type="button" className={secondaryButton} onClick={() => createTerminalFromCatalog(agent, true)}>
                Resume latest
              </button>
            )}
          </>
        )}
        {state === 'missing' &&
          (agent.installCommand ? (
            <button type="button" className={primaryButton} disabled={installing} onClick={onInstall}>
              {installing ? 'Installing...' : 'Install'}
            </button>
          ) : (
            <span className="text-sm text-muted-foreground">Install command not configured yet.</span>
          ))}
      </div>
    </div>
  );
}

function WorktreeButton({ agent, onWorktree }: { agent: AgentDescriptor; onWorktree(agent: AgentDescriptor): void }) {
  return (
    <button
      type="button"
      className={secondaryButton}
      title="Start in a new Git worktree on a branch of its own"
      onClick={() => onWorktree(agent)}
    >
      New worktree...
    </button>
  );
}

/** The plain shell's row under the list: label, description, "Start" and "New worktree...". */
function ShellRow({ agent, onWorktree }: { agent: AgentDescriptor; onWorktree?: (agent: AgentDescriptor) => void }) {
  return (
    <div
      data-testid={`agent-card-${agent.id}`}
      className="flex items-center gap-3 border-t border-border px-5 py-3"
    >
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="font-semibold">{agent.label}</span>
          <StatusChip state="installed" />
        </div>
        <p className="truncate text-sm text-muted-foreground">
          {agent.description} <span className="font-mono text-xs">Command: shell</span>
        </p>
      </div>
      {onWorktree && <WorktreeButton agent={agent} onWorktree={onWorktree} />}
      <button type="button" className={primaryButton} onClick={() => createTerminalFromCatalog(agent, false)}>
        Start
      </button>
    </div>
  );
}

function StatusChip({ state }: { state: CardState }) {
  if (state === 'loading') {
    return (
      <span className="inline-flex items-center gap-1.5 rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
        <Spinner size={10} />
        Loading
      </span>
    );
  }
  return state === 'installed' ? (
    <span className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-xs text-emerald-800 dark:text-emerald-400">
      Installed
    </span>
  ) : (
    <span className="rounded-full bg-amber-500/15 px-2 py-0.5 text-xs text-amber-800 dark:text-amber-400">Missing</span>
  );
}
