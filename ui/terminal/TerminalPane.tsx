// One terminal pane: a slim title row with the pane's controls, and below it the widget's
// host element.
import { FolderOpen, Maximize2, Minimize2, RotateCcw, X } from 'lucide-react';
import { useCallback, type CSSProperties } from 'react';
import { AgentStateDot } from '../agents/AgentStateDot';
import { closeTerminal } from '../agents/endAgents';
import { useTerminalAgentState } from '../stores/agentStateStore';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { Spinner } from '../components/Spinner';
import { useTerminalRegistry } from './registryContext';
import { changeSourcePath } from './sourcePath';
import { useTerminalViewStore } from './viewStore';

interface Props {
  session: TerminalSession;
  style: CSSProperties;
  hidden: boolean;
  active: boolean;
  color: string;
  multiSource: boolean;
}

const iconButton = 'shrink-0 rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground';

export function TerminalPane({ session, style, hidden, active, color, multiSource }: Props) {
  const loading = useTerminalViewStore((s) => s.loading.has(session.id));
  const restoreHidden = useTerminalViewStore((s) => s.restoreHidden.has(session.id));
  // Offered only for text of an earlier run, never for this run's own captured text.
  const restoreOffered = useTerminalViewStore((s) => s.restoreOffered.has(session.id));
  const fullscreen = useTerminalViewStore((s) => s.fullscreenId === session.id);
  // The shell's exit code once it has ended (null: a signal ended it).
  const ended = useTerminalViewStore((s) => s.ended.get(session.id));
  const running = session.agentStatus === 'running';
  const agentState = useTerminalAgentState(session.id);
  const terminals = useTerminalRegistry();
  const id = session.id;
  // The widget's host element reaches the registry through this ref.
  const hostRef = useCallback(
    (host: HTMLDivElement | null) => {
      terminals.setHost(id, host);
      return () => terminals.setHost(id, null);
    },
    [terminals, id],
  );

  return (
    <div
      className="relative flex min-h-0 min-w-0 flex-col overflow-hidden rounded-md"
      data-terminal-pane={session.id}
      aria-hidden={hidden}
      style={{
        ...style,
        background: 'var(--terminal-background, #0a0a0a)',
        border: active ? `2px solid ${color}` : '1px solid hsl(var(--border))',
      }}
    >
      {/* The title row: the widget's rows are fitted below it, so it never covers a cell. */}
      <div
        className="flex h-6 shrink-0 items-center gap-1 border-b border-border bg-card pl-2 pr-1 text-xs text-card-foreground"
        data-pane-header
        onMouseDown={() => useSessionStore.getState().setActiveSession(session.id)}
      >
        <AgentStateDot state={agentState} recordStatus={running ? 'running' : 'idle'} />
        <span className="min-w-0 flex-1 truncate" title={session.title} data-pane-title>
          {session.title}
        </span>
        {session.previousScrollback && restoreOffered && !restoreHidden && (
          <button
            type="button"
            className={`${iconButton} inline-flex shrink-0 items-center gap-1`}
            title="Restore previous scrollback and resume session"
            onClick={() => terminals.restore(session.id)}
          >
            <RotateCcw size={12} />
            Restore
          </button>
        )}
        {multiSource && (
          <button
            type="button"
            className={iconButton}
            title="Change source path"
            aria-label="Change source path"
            onClick={() => void changeSourcePath(terminals, session.id)}
          >
            <FolderOpen size={12} />
          </button>
        )}
        <button
          type="button"
          className={iconButton}
          title={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
          aria-label={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
          onClick={() => useTerminalViewStore.getState().setFullscreen(fullscreen ? null : session.id)}
        >
          {fullscreen ? <Minimize2 size={12} /> : <Maximize2 size={12} />}
        </button>
        <button
          type="button"
          className={iconButton}
          title="Close session"
          aria-label="Close session"
          onClick={() => void closeTerminal(session.id)}
        >
          <X size={12} />
        </button>
      </div>
      {/* The host has no padding of its own: the widget's rows are fitted to the host's
          height, so a padded host would push the last row out of sight. */}
      <div className="relative min-h-0 flex-1">
        <div
          id={`terminal-${session.id}`}
          ref={hostRef}
          className="terminal-host absolute inset-1"
          onMouseDown={() => useSessionStore.getState().setActiveSession(session.id)}
        />
      </div>
      {ended !== undefined && (
        <div
          className="flex shrink-0 items-center gap-2 border-t border-border bg-card px-2 py-1 text-xs text-card-foreground"
          data-shell-ended
          role="status"
        >
          <span className="min-w-0 flex-1 truncate">
            {ended === null ? 'The shell ended.' : `The shell ended (exit code ${ended}).`}
          </span>
          <button
            type="button"
            className="shrink-0 rounded border border-border px-2 py-0.5 hover:bg-accent"
            onClick={() => void terminals.newShell(session.id)}
          >
            New shell
          </button>
        </div>
      )}
      {loading && (
        <div className="absolute inset-0 z-20 flex items-center justify-center gap-2 bg-black/50 text-sm text-white">
          <Spinner size={16} />
          Loading terminal...
        </div>
      )}
    </div>
  );
}
