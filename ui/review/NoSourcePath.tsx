// The review panel's body while the active project has no folder. The panel lies over the
// terminal area, in a small window over all of it, so the terminals' own controls ("Change
// source path" in a pane's title row, a click into a pane) may be out of reach. In a
// workspace with several source folders it therefore offers here what gives the panel a
// folder: each terminal of the workspace with its folder, to review (it becomes the active
// terminal), or, without one, "Choose source path" (the folder picker, then the terminal
// restarts in that folder, as from its title row); a workspace without terminals offers
// the agent picker.
import { Bot, FolderOpen } from 'lucide-react';
import { useState } from 'react';
import { openAgentPicker } from '../agents/pickerStore';
import { baseName } from '../layout/sourceTree';
import { useActiveProject } from '../stores/activeProject';
import { sessionsOfWorkspace, useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useTerminalRegistry } from '../terminal/registryContext';
import { pickSourcePath } from '../terminal/sourcePath';

export const NO_SOURCE_TITLE = 'No source path';
export const MULTI_SOURCE_HINT = 'Choose a source path for the active terminal.';
export const SINGLE_SOURCE_HINT = 'Set a path on the active workspace.';

const button =
  'inline-flex shrink-0 items-center gap-1 rounded-md border border-border px-2 py-1 text-xs hover:bg-accent hover:text-accent-foreground disabled:opacity-50';

export function NoSourcePath() {
  const { workspace, activeSession, isMultiSource } = useActiveProject();
  const sessions = useSessionStore((s) => s.sessions);
  const terminals = isMultiSource && workspace ? sessionsOfWorkspace({ sessions }, workspace.id) : [];
  return (
    <div className="flex h-full flex-col items-center justify-center gap-1 p-6 text-center" data-testid="review-state">
      <div className="text-sm font-medium">{NO_SOURCE_TITLE}</div>
      <div className="text-xs text-muted-foreground">{isMultiSource ? MULTI_SOURCE_HINT : SINGLE_SOURCE_HINT}</div>
      {isMultiSource && terminals.length > 0 && (
        <ul className="mt-3 flex w-full max-w-md flex-col gap-1 text-left" aria-label="Terminals of this workspace">
          {terminals.map((t) => (
            <TerminalRow key={t.id} terminal={t} active={t.id === activeSession?.id} />
          ))}
        </ul>
      )}
      {isMultiSource && workspace && terminals.length === 0 && (
        <button type="button" className={`${button} mt-3`} onClick={openAgentPicker}>
          <Bot size={12} />
          Choose AI Agent
        </button>
      )}
    </div>
  );
}

function TerminalRow({ terminal, active }: { terminal: TerminalSession; active: boolean }) {
  const registry = useTerminalRegistry();
  const [picking, setPicking] = useState(false);
  const folder = terminal.sourcePath;

  // The same flow as "Change source path" in the pane's title row; the terminal becomes
  // the active one, so the panel reviews the chosen folder.
  const choose = async () => {
    setPicking(true);
    try {
      const picked = await pickSourcePath();
      if (!picked) return;
      useSessionStore.getState().setActiveSession(terminal.id);
      await registry.moveToFolder(terminal.id, picked);
    } finally {
      setPicking(false);
    }
  };

  return (
    <li
      className={`flex items-center gap-2 rounded-md border px-2 py-1.5 text-xs ${active ? 'border-ring bg-accent/50' : 'border-border'}`}
      data-review-terminal={terminal.id}
    >
      <span className="min-w-0 flex-1">
        <span className="block truncate font-medium">
          {terminal.title}
          {active && <span className="font-normal text-muted-foreground"> · active terminal</span>}
        </span>
        <span className="block truncate text-muted-foreground" title={folder}>
          {folder ? baseName(folder) : NO_SOURCE_TITLE}
        </span>
      </span>
      {folder ? (
        <button
          type="button"
          className={button}
          aria-label={`Review ${baseName(folder)} (${terminal.title})`}
          onClick={() => useSessionStore.getState().setActiveSession(terminal.id)}
        >
          Review
        </button>
      ) : (
        <button type="button" className={button} disabled={picking} onClick={() => void choose()}>
          <FolderOpen size={12} />
          {picking ? '...' : 'Choose source path'}
        </button>
      )}
    </li>
  );
}
