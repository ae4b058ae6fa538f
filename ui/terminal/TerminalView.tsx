// The terminal area: tab bar and pane grid of the selected workspace. Every terminal
// record of every workspace keeps a pane (hidden ones lie transparent on top of each
// other), so its widget and shell stay alive while another workspace is shown.
import { Bot } from 'lucide-react';
import { useEffect, useMemo, useRef, type CSSProperties } from 'react';
import { openAgentPicker } from '../agents/pickerStore';
import { sessionsOfWorkspace, useSessionStore } from '../stores/sessionStore';
import { useWorkspaceStore, workspaceById } from '../stores/workspaceStore';
import { useTerminalRegistry } from './registryContext';
import { TabBar } from './TabBar';
import { TerminalPane } from './TerminalPane';
import { useTerminalViewStore } from './viewStore';
import '@xterm/xterm/css/xterm.css';
import './terminal.css';

const HIDDEN: CSSProperties = { position: 'absolute', inset: 8, opacity: 0, pointerEvents: 'none', zIndex: 0 };

function cellStyle(index: number, count: number): CSSProperties {
  if (count <= 1) return { gridRow: '1 / span 2', gridColumn: '1 / span 2' };
  if (count === 2) return { gridRow: '1 / span 2', gridColumn: String(index + 1) };
  return { gridRow: String(Math.floor(index / 2) + 1), gridColumn: String((index % 2) + 1) };
}

export function TerminalView() {
  const sessions = useSessionStore((s) => s.sessions);
  const activeSessionId = useSessionStore((s) => s.activeSessionId);
  const workspaces = useWorkspaceStore((s) => s.workspaces);
  const activeWorkspaceId = useWorkspaceStore((s) => s.activeWorkspaceId);
  const selectedId = useTerminalViewStore((s) => s.selectedWorkspaceId);
  const fullscreenId = useTerminalViewStore((s) => s.fullscreenId);
  const terminals = useTerminalRegistry();
  const gridRef = useRef<HTMLDivElement>(null);
  const autoOpened = useRef(new Set<string>());

  const workspace = workspaceById({ workspaces }, activeWorkspaceId);
  const selected = workspaceById({ workspaces }, selectedId);
  const visible = useMemo(() => sessionsOfWorkspace({ sessions }, selectedId), [sessions, selectedId]);
  const pathsKey = workspaces.map((w) => `${w.id}=${w.path ?? ''}`).join('\n');
  const recordsKey = sessions.map((s) => `${s.id}=${s.sourcePath ?? ''}=${s.initCommand ?? ''}`).join('\n');

  useEffect(() => {
    terminals.start();
    return () => terminals.stop();
  }, [terminals]);

  // The selected workspace follows the active one, one animation frame later.
  useEffect(() => {
    const frame = requestAnimationFrame(() => useTerminalViewStore.getState().setSelectedWorkspace(activeWorkspaceId));
    useTerminalViewStore.getState().setFullscreen(null);
    return () => cancelAnimationFrame(frame);
  }, [activeWorkspaceId]);

  useEffect(() => {
    terminals.syncAll();
  }, [terminals, recordsKey, pathsKey]);

  const visibleKey = visible.map((s) => s.id).join(',');
  useEffect(() => {
    terminals.selectionChanged();
  }, [terminals, selectedId, visibleKey, fullscreenId]);

  // Fits follow every size change of the panes (debounced).
  useEffect(() => {
    const grid = gridRef.current;
    if (!grid || typeof ResizeObserver === 'undefined') return;
    const resize = new ResizeObserver(() => terminals.requestResize());
    const observeHosts = () => grid.querySelectorAll('.terminal-host').forEach((el) => resize.observe(el));
    observeHosts();
    const mutations = new MutationObserver(observeHosts);
    mutations.observe(grid, { childList: true, subtree: true });
    return () => {
      resize.disconnect();
      mutations.disconnect();
    };
  }, [terminals]);

  // The agent picker opens by itself once per workspace per page run when it has no terminals.
  useEffect(() => {
    if (!selected || visible.length > 0 || autoOpened.current.has(selected.id)) return;
    autoOpened.current.add(selected.id);
    openAgentPicker();
  }, [selected, visible.length]);

  const openPicker = openAgentPicker;
  const shown = fullscreenId && visible.some((s) => s.id === fullscreenId) ? visible.filter((s) => s.id === fullscreenId) : visible;
  const color = selected?.color ?? '#3b82f6';

  return (
    <div className="flex h-full min-h-0 flex-col">
      {workspace && selected && (
        <TabBar terminals={visible} activeId={activeSessionId} color={color} onNewTerminal={openPicker} />
      )}
      <div
        id="terminal-pane-grid"
        ref={gridRef}
        className="relative grid gap-2 p-2"
        style={{
          height: 'calc(100vh - 100px)',
          gridTemplateColumns: shown.length > 1 ? '1fr 1fr' : '1fr',
          gridTemplateRows: shown.length > 2 ? '1fr 1fr' : '1fr',
        }}
      >
        {sessions.map((s) => {
          const index = shown.findIndex((v) => v.id === s.id);
          const ws = workspaceById({ workspaces }, s.workspaceId);
          return (
            <TerminalPane
              key={s.id}
              session={s}
              hidden={index < 0}
              style={index < 0 ? HIDDEN : cellStyle(index, shown.length)}
              active={s.id === activeSessionId}
              color={ws?.color ?? '#3b82f6'}
              multiSource={ws?.multiSource ?? false}
            />
          );
        })}
        {!workspace && (
          <div className="absolute inset-0 flex items-center justify-center text-muted-foreground">Select a workspace</div>
        )}
        {workspace && selected && visible.length === 0 && (
          <div className="absolute inset-0 flex items-center justify-center p-6">
            <div className="flex h-64 w-full max-w-xl flex-col items-center justify-center gap-3 rounded-xl border-2 border-dashed border-border">
              <button
                type="button"
                className="inline-flex items-center gap-2 rounded-md bg-primary px-4 py-2 text-sm text-primary-foreground hover:opacity-90"
                onClick={openPicker}
              >
                <Bot size={16} />
                Choose AI Agent
              </button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
