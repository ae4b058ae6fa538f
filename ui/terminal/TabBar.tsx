// The bar above the panes: font size, one tab per terminal, and "New AI terminal". Tabs
// share the strip's width equally, so a short title is never cut to make room for a long
// one (titles shrink with an ellipsis down to a minimum width; the close button appears
// over the title's end on hover instead of holding room of its own); only
// past that does the strip scroll, with the wheel, and the active tab is always scrolled
// into view. The strip has no scrollbar that could lie over the tabs.
import { Plus, X } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { AgentStateDot } from '../agents/AgentStateDot';
import { closeTerminal } from '../agents/endAgents';
import { terminalAgentState, useAgentStateStore } from '../stores/agentStateStore';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useTerminalFontStore } from '../stores/terminalFontStore';

interface Props {
  terminals: TerminalSession[];
  activeId: string | null;
  color: string;
  onNewTerminal(): void;
}

/** The scroll offset that shows the span [left, left + width) inside a strip. */
export function scrollToShow(scrollLeft: number, stripWidth: number, left: number, width: number): number {
  if (left < scrollLeft) return Math.max(0, left);
  if (left + width > scrollLeft + stripWidth) return left + width - stripWidth;
  return scrollLeft;
}

export function TabBar({ terminals, activeId, color, onNewTerminal }: Props) {
  const fontSize = useTerminalFontStore((s) => s.fontSize);
  const agentStates = useAgentStateStore((s) => s.terminals);
  const stripRef = useRef<HTMLDivElement>(null);
  const titles = terminals.map((t) => t.title).join('\n');

  // The active tab stays in view whenever it, the tabs or the strip's width change.
  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const show = () => {
      const tab = strip.querySelector<HTMLElement>('[role=tab][aria-selected=true]');
      if (!tab) return;
      strip.scrollLeft = scrollToShow(strip.scrollLeft, strip.clientWidth, tab.offsetLeft, tab.offsetWidth);
    };
    show();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(show);
    observer.observe(strip);
    return () => observer.disconnect();
  }, [activeId, titles]);

  return (
    <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-2 text-xs">
      <span className="shrink-0 font-semibold">Terminals</span>
      <span className="shrink-0 text-muted-foreground">|</span>
      <span className="shrink-0 whitespace-nowrap text-muted-foreground">Font: {fontSize}px</span>
      <div
        ref={stripRef}
        role="tablist"
        className="tab-strip flex h-full min-w-0 flex-1 items-center gap-1 overflow-x-auto"
        onWheel={(e) => {
          if (e.deltaY !== 0 && e.currentTarget.scrollWidth > e.currentTarget.clientWidth) {
            e.currentTarget.scrollLeft += e.deltaY;
          }
        }}
      >
        {terminals.map((t) => {
          const active = t.id === activeId;
          return (
            <div
              key={t.id}
              role="tab"
              aria-selected={active}
              title={t.title}
              className="group relative flex min-w-[4.5rem] max-w-[220px] flex-1 cursor-pointer items-center gap-1.5 rounded-md px-2 py-1 hover:bg-accent"
              style={{ border: active ? `1px solid ${color}` : '1px solid transparent' }}
              onClick={() => useSessionStore.getState().setActiveSession(t.id)}
            >
              <AgentStateDot state={terminalAgentState({ terminals: agentStates }, t.id)} size="h-1.5 w-1.5" />
              <span className="min-w-0 flex-1 truncate">{t.title}</span>
              {terminals.length > 1 && (
                <button
                  type="button"
                  aria-label="Close terminal"
                  className="invisible absolute right-1 rounded bg-accent p-0.5 hover:bg-background group-hover:visible"
                  onClick={(e) => {
                    e.stopPropagation();
                    void closeTerminal(t.id);
                  }}
                >
                  <X size={10} />
                </button>
              )}
            </div>
          );
        })}
      </div>
      {terminals.length < 4 && (
        <button
          type="button"
          title="New AI terminal"
          aria-label="New AI terminal"
          className="shrink-0 rounded p-1 hover:bg-accent"
          onClick={onNewTerminal}
        >
          <Plus size={14} />
        </button>
      )}
    </div>
  );
}
