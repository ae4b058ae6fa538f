// The workspaces section of the sidebar: heading, one row per workspace, the row menu
// and the two dialogs.
import { MoreHorizontal, Plus } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { AgentStateDot } from '../agents/AgentStateDot';
import { deleteWorkspace } from '../agents/endAgents';
import { useActiveProject } from '../stores/activeProject';
import { useWorkspaceAgentSummary } from '../stores/agentStateStore';
import { branchLabel, knownBranch, useRepositoryStore } from '../stores/repositoryStore';
import { useWorkspaceStore, type Workspace } from '../stores/workspaceStore';
import { useSidebarRepositories } from './useSidebarRepositories';
import { WorkspaceDialog } from './WorkspaceDialog';

type DialogState = { kind: 'new' } | { kind: 'edit'; workspace: Workspace } | null;

export function WorkspaceSection({ painted }: { painted: boolean }) {
  const workspaces = useWorkspaceStore((s) => s.workspaces);
  const activeId = useWorkspaceStore((s) => s.activeWorkspaceId);
  const { rootPath } = useActiveProject();
  useSidebarRepositories(painted, workspaces, activeId, rootPath);
  const repositories = useRepositoryStore();
  const [dialog, setDialog] = useState<DialogState>(null);

  // A row with a path shows its branch ("..." until known, nothing outside a repository);
  // the active row without one shows the branch of the current source root once known.
  const rowBranch = (w: Workspace): string | null => {
    if (w.path) {
      const label = branchLabel(repositories, w.path);
      return label === undefined ? '...' : label;
    }
    return (w.id === activeId && knownBranch(repositories, rootPath)) || 'multi';
  };

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex items-center justify-between px-3 pb-1 pt-2">
        <span className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Workspaces</span>
        <button
          type="button"
          title="New Workspace"
          aria-label="New Workspace"
          className="rounded p-0.5 text-muted-foreground hover:bg-accent hover:text-accent-foreground"
          onClick={() => setDialog({ kind: 'new' })}
        >
          <Plus size={14} />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-2">
        {!painted ? (
          <div className="space-y-1.5 px-1.5 pt-1" data-testid="workspaces-placeholder">
            {[0, 1, 2].map((i) => (
              <div key={i} className="h-7 animate-pulse rounded-md bg-muted" />
            ))}
          </div>
        ) : workspaces.length === 0 ? (
          <div className="px-2 pt-2 text-xs text-muted-foreground">
            <p>No workspaces</p>
            <button type="button" className="mt-1 text-blue-500 hover:underline" onClick={() => setDialog({ kind: 'new' })}>
              Create one
            </button>
          </div>
        ) : (
          <ul className="space-y-0.5">
            {workspaces.map((w) => (
              <WorkspaceRow
                key={w.id}
                workspace={w}
                active={w.id === activeId}
                branch={rowBranch(w)}
                onEdit={() => setDialog({ kind: 'edit', workspace: w })}
              />
            ))}
          </ul>
        )}
      </div>
      {dialog && (
        <WorkspaceDialog workspace={dialog.kind === 'edit' ? dialog.workspace : undefined} onClose={() => setDialog(null)} />
      )}
    </div>
  );
}

interface RowProps {
  workspace: Workspace;
  active: boolean;
  /** The branch label; null for none. */
  branch: string | null;
  onEdit(): void;
}

/** Where a row menu of `menu` size opens under its button's box, kept inside the window. */
export function menuPlacement(
  button: { left: number; top: number; right: number; bottom: number },
  menu: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  const gap = 4;
  const left = Math.max(gap, Math.min(button.right - menu.width, view.width - menu.width - gap));
  const below = button.bottom + gap;
  const top = below + menu.height <= view.height - gap ? below : Math.max(gap, button.top - gap - menu.height);
  return { left, top };
}

const MENU_WIDTH = 112;
const MENU_HEIGHT = 64;

function WorkspaceRow({ workspace, active, branch, onEdit }: RowProps) {
  const [menuAt, setMenuAt] = useState<CSSProperties | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const summary = useWorkspaceAgentSummary(workspace.id);
  const menuOpen = menuAt !== null;

  // A press outside the button and the menu, a scroll or a resize closes the menu.
  useEffect(() => {
    if (!menuOpen) return;
    const close = (e: Event) => {
      const target = e.target as Node;
      if (buttonRef.current?.contains(target) || menuRef.current?.contains(target)) return;
      setMenuAt(null);
    };
    const closeNow = () => setMenuAt(null);
    document.addEventListener('pointerdown', close);
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', closeNow);
    return () => {
      document.removeEventListener('pointerdown', close);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', closeNow);
    };
  }, [menuOpen]);

  const toggleMenu = () => {
    const box = buttonRef.current?.getBoundingClientRect();
    if (menuOpen || !box) {
      setMenuAt(null);
      return;
    }
    const { left, top } = menuPlacement(
      box,
      { width: MENU_WIDTH, height: MENU_HEIGHT },
      { width: window.innerWidth, height: window.innerHeight },
    );
    setMenuAt({ left, top, width: MENU_WIDTH });
  };

  return (
    <li
      className={`group relative flex cursor-pointer items-center gap-2 rounded-md border-l-2 px-2 py-1.5 text-sm ${
        active ? 'bg-accent text-accent-foreground' : 'border-transparent hover:bg-accent/60'
      }`}
      style={active ? { borderLeftColor: workspace.color } : undefined}
      data-active={active || undefined}
      onClick={() => useWorkspaceStore.getState().setActiveWorkspace(workspace.id)}
    >
      <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: workspace.color }} />
      <span className="min-w-0 flex-1 truncate" title={workspace.path || workspace.name}>
        {workspace.name}
      </span>
      <span className="flex shrink-0 items-center gap-1 text-xs text-muted-foreground">
        {branch !== null && (
          <span className="max-w-[4.5rem] truncate" data-testid="branch-label">
            {branch}
          </span>
        )}
        <span className="h-1.5 w-1.5 rounded-full bg-blue-500" />
      </span>
      {summary.state.activity !== 'idle' && (
        <span className="flex shrink-0 items-center gap-1" data-testid="workspace-agent-state">
          <AgentStateDot state={summary.state} />
          {summary.waitingCount > 0 && (
            <span
              className="min-w-4 rounded-full bg-sky-500/20 px-1 text-center text-[10px] font-semibold leading-4 text-sky-700 dark:text-sky-300"
              title={`${summary.waitingCount} waiting for you`}
              data-testid="workspace-waiting-count"
            >
              {summary.waitingCount}
            </span>
          )}
        </span>
      )}
      <button
        ref={buttonRef}
        type="button"
        title="Workspace menu"
        aria-label="Workspace menu"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        className={`absolute right-1 top-1/2 -translate-y-1/2 rounded bg-accent p-0.5 text-muted-foreground hover:text-foreground ${
          menuOpen ? 'block' : 'hidden group-hover:block'
        }`}
        onClick={(e) => {
          e.stopPropagation();
          toggleMenu();
        }}
      >
        <MoreHorizontal size={14} />
      </button>
      {/* The menu lives at the end of the document, above every row and panel. */}
      {menuAt &&
        createPortal(
          <div
            ref={menuRef}
            role="menu"
            className="fixed z-50 rounded-md border border-border bg-popover py-1 text-sm text-popover-foreground shadow-lg"
            style={menuAt}
            onClick={(e) => e.stopPropagation()}
          >
            <button
              type="button"
              role="menuitem"
              className="block w-full px-3 py-1 text-left hover:bg-accent"
              onClick={() => {
                setMenuAt(null);
                onEdit();
              }}
            >
              Edit
            </button>
            <button
              type="button"
              role="menuitem"
              className="block w-full px-3 py-1 text-left text-red-600 hover:bg-accent dark:text-red-400"
              onClick={() => {
                setMenuAt(null);
                void deleteWorkspace(workspace.id);
              }}
            >
              Delete
            </button>
          </div>,
          document.body,
        )}
    </li>
  );
}
