// The terminal area's slot in the main window. This stand-in shows the area's empty
// states; the terminal view (panes, tabs and live shells) takes its place.
import { Bot } from 'lucide-react';
import { useActiveProject } from '../stores/activeProject';
import { useSessionStore } from '../stores/sessionStore';
import { useLayoutStore } from './layoutStore';

export function TerminalArea() {
  const { workspace } = useActiveProject();
  const sessions = useSessionStore((s) => s.sessions);

  if (!workspace) {
    return <div className="flex h-full items-center justify-center text-muted-foreground">Select a workspace</div>;
  }
  const terminals = sessions.filter((s) => s.workspaceId === workspace.id);
  if (terminals.length === 0) {
    return (
      <div className="flex h-full items-center justify-center p-6">
        <div className="flex h-64 w-full max-w-xl flex-col items-center justify-center gap-3 rounded-xl border-2 border-dashed border-border">
          <button
            type="button"
            className="inline-flex items-center gap-2 rounded-md bg-primary px-4 py-2 text-sm text-primary-foreground hover:opacity-90"
            onClick={() => useLayoutStore.getState().setOpen('agentPickerOpen', true)}
          >
            <Bot size={16} />
            Choose AI Agent
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col gap-2 p-2" data-testid="terminal-list">
      {terminals.map((t) => (
        <div key={t.id} className="rounded-md border border-border bg-terminal-background px-3 py-2 text-sm text-terminal-foreground">
          {t.title}
        </div>
      ))}
    </div>
  );
}
