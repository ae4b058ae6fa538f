// One terminal pane: the widget's host element and the floating header.
import { FolderOpen, Maximize2, Minimize2, RotateCcw, X } from 'lucide-react';
import { useCallback, type CSSProperties } from 'react';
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

const iconButton = 'rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground';

export function TerminalPane({ session, style, hidden, active, color, multiSource }: Props) {
  const loading = useTerminalViewStore((s) => s.loading.has(session.id));
  const restoreHidden = useTerminalViewStore((s) => s.restoreHidden.has(session.id));
  // Offered only for text of an earlier run, never for this run's own captured text.
  const restoreOffered = useTerminalViewStore((s) => s.restoreOffered.has(session.id));
  const fullscreen = useTerminalViewStore((s) => s.fullscreenId === session.id);
  const running = session.agentStatus === 'running';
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
      className="relative min-h-0 min-w-0 overflow-hidden rounded-md"
      data-terminal-pane={session.id}
      aria-hidden={hidden}
      style={{
        ...style,
        background: 'var(--terminal-background, #0a0a0a)',
        border: active ? `2px solid ${color}` : '1px solid hsl(var(--border))',
      }}
    >
      <div
        id={`terminal-${session.id}`}
        ref={hostRef}
        className="terminal-host absolute inset-0 p-1"
        onMouseDown={() => useSessionStore.getState().setActiveSession(session.id)}
      />
      <div className="absolute right-2 top-1 z-10 flex items-center gap-1 rounded-md border border-border bg-card/90 px-2 py-0.5 text-xs shadow">
        <span
          className={`h-2 w-2 shrink-0 rounded-full ${running ? 'animate-pulse bg-emerald-500' : 'bg-gray-500'}`}
          data-status={running ? 'running' : 'idle'}
        />
        <span className="truncate" style={{ maxWidth: 150 }} title={session.title}>
          {session.title}
        </span>
        {session.previousScrollback && restoreOffered && !restoreHidden && (
          <button
            type="button"
            className={`${iconButton} inline-flex items-center gap-1`}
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
          onClick={() => useSessionStore.getState().removeSession(session.id)}
        >
          <X size={12} />
        </button>
      </div>
      {loading && (
        <div className="absolute inset-0 z-20 flex items-center justify-center gap-2 bg-black/50 text-sm text-white">
          <Spinner size={16} />
          Loading terminal...
        </div>
      )}
    </div>
  );
}
