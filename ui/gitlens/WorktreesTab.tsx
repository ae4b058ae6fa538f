// The Worktrees tab: a card per branch with its worktree, the terminals working in it (and
// their agents), "Use in terminal" / "Create and use", "Merge into <base>" for a linked
// worktree's branch, and the "Branch actions" menu (merge either way, rebase).
import { GitBranch, Loader2, MoreHorizontal, TerminalSquare } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { agentLabel } from '../agents/catalog';
import { useLayoutStore } from '../layout/layoutStore';
import { useActiveProject } from '../stores/activeProject';
import { terminalAgentState, useAgentStateStore } from '../stores/agentStateStore';
import { terminalFolder } from '../stores/selectors';
import { useSessionStore, type TerminalSession } from '../stores/sessionStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { EmptyState } from './EmptyState';
import { currentBranchName, useGitLensStore } from './gitLensStore';
import { localName, mainWorktree, samePath, worktreeEntries, type WorktreeEntry } from './worktreeEntries';

/** The terminals (of every workspace) whose folder is `path`. */
function useTerminalsIn(path: string | null): TerminalSession[] {
  const sessions = useSessionStore((s) => s.sessions);
  const workspaces = useWorkspaceStore((s) => s.workspaces);
  return useMemo(() => {
    if (path === null) return [];
    return sessions.filter((s) => {
      const folder = terminalFolder(s, { workspaces });
      return folder !== null && samePath(folder, path);
    });
  }, [sessions, workspaces, path]);
}

function TerminalsIn({ path }: { path: string | null }) {
  const terminals = useTerminalsIn(path);
  const states = useAgentStateStore((s) => s.terminals);
  const workspaces = useWorkspaceStore((s) => s.workspaces);
  if (terminals.length === 0) return null;
  return (
    <ul className="mt-2 flex flex-col gap-0.5" aria-label="Terminals in this worktree">
      {terminals.map((t) => {
        const state = terminalAgentState({ terminals: states }, t.id);
        const agent = state.agent ?? t.agentType;
        const workspace = workspaces.find((w) => w.id === t.workspaceId);
        return (
          <li key={t.id} className="flex items-center gap-1.5 text-[11px] text-muted-foreground" data-worktree-terminal={t.id}>
            <TerminalSquare size={12} className="shrink-0" />
            <span className="truncate text-foreground">{t.title}</span>
            {workspace && <span className="truncate">· {workspace.name}</span>}
            {agent && agent !== 'shell' && <span className="truncate">· {agentLabel(agent)}</span>}
            {state.activity !== 'idle' && (
              <span className={state.activity === 'working' ? 'text-amber-500' : 'text-sky-500'}>· {state.activity}</span>
            )}
          </li>
        );
      })}
    </ul>
  );
}

function BranchActions({ entry, current, disabled }: { entry: WorktreeEntry; current: string; disabled: boolean }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', onDown, true);
    return () => window.removeEventListener('pointerdown', onDown, true);
  }, [open]);
  const { name, isRemote } = entry.branch;
  const act = (run: () => Promise<void>) => {
    setOpen(false);
    void run();
  };
  const store = useGitLensStore.getState;
  const item = 'block w-full px-3 py-1.5 text-left text-xs hover:bg-accent hover:text-accent-foreground';
  return (
    <div className="relative" ref={box}>
      <button
        type="button"
        title="Branch actions"
        aria-label="Branch actions"
        aria-expanded={open}
        disabled={disabled}
        className="rounded-md border border-border p-1 text-muted-foreground hover:bg-accent disabled:opacity-50"
        onClick={() => setOpen(!open)}
      >
        <MoreHorizontal size={14} />
      </button>
      {open && (
        <div role="menu" className="absolute right-0 top-full z-30 mt-1 w-72 rounded-md border border-border bg-popover py-1 text-popover-foreground shadow-xl">
          <button type="button" role="menuitem" className={item} onClick={() => act(() => store().merge(name, current))}>
            {`Merge '${name}' into '${current}'`}
          </button>
          {!isRemote && (
            <>
              <button type="button" role="menuitem" className={item} onClick={() => act(() => store().merge(current, name))}>
                {`Merge '${current}' into '${name}'`}
              </button>
              <button type="button" role="menuitem" className={item} onClick={() => act(() => store().rebase(name, current))}>
                {`Rebase '${current}' onto '${name}'`}
              </button>
            </>
          )}
        </div>
      )}
    </div>
  );
}

function Badge({ children, tone }: { children: string; tone: string }) {
  return <span className={`rounded border px-1.5 py-px text-[10px] ${tone}`}>{children}</span>;
}

export function WorktreesTab() {
  const branches = useGitLensStore((s) => s.branches);
  const worktrees = useGitLensStore((s) => s.worktrees);
  const summary = useGitLensStore((s) => s.summary);
  const openingBranch = useGitLensStore((s) => s.openingBranch);
  const mergingBranch = useGitLensStore((s) => s.mergingBranch);
  const rebasingBranch = useGitLensStore((s) => s.rebasingBranch);
  const { workspace } = useActiveProject();
  const entries = useMemo(() => worktreeEntries(branches, worktrees), [branches, worktrees]);
  const current = currentBranchName({ branches, summary });
  const main = mainWorktree(worktrees);
  if (entries.length === 0) return <EmptyState title="No branches" text="This repository has no branches to open." />;
  const busy = openingBranch !== null || mergingBranch !== null || rebasingBranch !== null;

  const open = async (entry: WorktreeEntry) => {
    const opened = await useGitLensStore.getState().useInTerminal(entry, workspace?.id ?? null);
    if (opened) useLayoutStore.getState().closePanel('gitLens');
  };

  return (
    <div className="h-full overflow-auto p-3">
      <div className="grid grid-cols-[repeat(auto-fill,minmax(300px,1fr))] gap-3">
        {entries.map((entry) => {
          const { branch, worktree } = entry;
          const name = localName(branch);
          const linked = worktree !== null && main !== null && !samePath(worktree.path, main.path);
          const mergeBack = linked && main !== null && branch.name !== main.branch && !branch.isRemote;
          return (
            <div
              key={branch.fullName}
              className="flex flex-col rounded-lg border border-border bg-card p-3 text-card-foreground"
              data-worktree-branch={branch.name}
            >
              <div className="flex items-center gap-2">
                <GitBranch size={14} className="shrink-0 text-emerald-500" />
                <span className="min-w-0 truncate text-sm font-medium" title={branch.name}>
                  {name}
                </span>
                {branch.isCurrent && <Badge tone="border-emerald-500/40 text-emerald-600 dark:text-emerald-300">current</Badge>}
                {worktree && <Badge tone="border-sky-500/40 text-sky-600 dark:text-sky-300">worktree</Badge>}
                {branch.isRemote && <Badge tone="border-amber-500/40 text-amber-700 dark:text-amber-300">remote</Badge>}
              </div>
              <div className="mt-1 truncate font-mono text-[11px] text-muted-foreground" title={worktree?.path}>
                {worktree?.path ?? 'Worktree will be created when opened'}
              </div>
              <div className="font-mono text-[11px] text-muted-foreground">{branch.head}</div>
              <TerminalsIn path={worktree?.path ?? null} />
              <div className="mt-3 flex flex-wrap items-center gap-2">
                <button
                  type="button"
                  disabled={busy}
                  className="inline-flex items-center gap-1.5 rounded-md bg-emerald-600 px-2.5 py-1 text-xs text-white hover:bg-emerald-700 disabled:opacity-50"
                  onClick={() => void open(entry)}
                >
                  {openingBranch === branch.name && <Loader2 size={12} className="animate-spin" />}
                  {worktree ? 'Use in terminal' : 'Create and use'}
                </button>
                {mergeBack && (
                  <button
                    type="button"
                    disabled={busy}
                    className="inline-flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1 text-xs hover:bg-accent disabled:opacity-50"
                    onClick={() => void useGitLensStore.getState().merge(branch.name, main.branch, main.path)}
                  >
                    {mergingBranch === branch.name && <Loader2 size={12} className="animate-spin" />}
                    {`Merge into ${main.branch}`}
                  </button>
                )}
                <div className="flex-1" />
                {!branch.isCurrent && current && <BranchActions entry={entry} current={current} disabled={busy} />}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
