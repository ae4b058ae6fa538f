// The bar above the panes: font size, one tab per terminal, and "New AI terminal".
import { Plus, X } from 'lucide-react';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useTerminalFontStore } from '../stores/terminalFontStore';

interface Props {
  terminals: TerminalSession[];
  activeId: string | null;
  color: string;
  onNewTerminal(): void;
}

export function TabBar({ terminals, activeId, color, onNewTerminal }: Props) {
  const fontSize = useTerminalFontStore((s) => s.fontSize);
  return (
    <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border px-2 text-xs">
      <span className="font-semibold">Terminals</span>
      <span className="text-muted-foreground">|</span>
      <span className="text-muted-foreground">Font: {fontSize}px</span>
      <div className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto">
        {terminals.map((t) => {
          const active = t.id === activeId;
          return (
            <div
              key={t.id}
              role="tab"
              aria-selected={active}
              className="group flex max-w-[220px] shrink-0 cursor-pointer items-center gap-1.5 rounded-md px-2 py-1 hover:bg-accent"
              style={{ border: active ? `1px solid ${color}` : '1px solid transparent' }}
              onClick={() => useSessionStore.getState().setActiveSession(t.id)}
            >
              <span className={`h-1.5 w-1.5 shrink-0 rounded-full ${active ? 'bg-green-500' : 'bg-gray-500'}`} />
              <span className="truncate">{t.title}</span>
              {terminals.length > 1 && (
                <button
                  type="button"
                  aria-label="Close terminal"
                  className="invisible rounded p-0.5 hover:bg-background group-hover:visible"
                  onClick={(e) => {
                    e.stopPropagation();
                    useSessionStore.getState().removeSession(t.id);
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
          className="rounded p-1 hover:bg-accent"
          onClick={onNewTerminal}
        >
          <Plus size={14} />
        </button>
      )}
    </div>
  );
}
