// The Git Lens panel: an overlay of the main window on the active project's repository. A
// header with the repository's facts, the branch switcher and Fetch/Pull/Push; the tabs
// (Changes, History, Worktrees, Graph) with the toolbar (scope, search, zoom, refresh,
// counts); the banners; the body; and the cherry-pick and conflict dialogs. What is loaded
// when is the controller's (gitLensController.ts); the actions are the store's.
import { AlertTriangle, ArrowDownToLine, ChevronDown, ArrowUpFromLine, GitBranch, Loader2, RefreshCw, RefreshCcw, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Select } from '../components/Select';
import { useGpuEffects } from '../lib/graphics';
import { useLayoutStore } from '../layout/layoutStore';
import { useActiveProject } from '../stores/activeProject';
import { Banners } from './Banners';
import { ChangesTab } from './ChangesTab';
import { CherryPickDialog } from './CherryPickDialog';
import { CommitList } from './CommitList';
import { filterCommits } from './commits';
import { ConflictDialog } from './conflict/ConflictDialog';
import { EmptyState } from './EmptyState';
import { currentBranchName, useGitLensStore, type GitLensTab, type RemoteOperation } from './gitLensStore';
import { WorktreesTab } from './WorktreesTab';

const TABS: { id: GitLensTab; label: string }[] = [
  { id: 'changes', label: 'Changes' },
  { id: 'history', label: 'History' },
  { id: 'worktrees', label: 'Worktrees' },
  { id: 'graph', label: 'Graph' },
];

const close = () => useLayoutStore.getState().closePanel('gitLens');

function Chip({ children, title, testId }: { children: ReactNode; title?: string; testId?: string }) {
  return (
    <span
      className="inline-flex min-w-0 max-w-56 items-center gap-1.5 rounded-md border border-border bg-card px-2 py-0.5 text-xs"
      title={title}
      data-testid={testId}
    >
      {children}
    </span>
  );
}

/**
 * The branch switcher: a drop-down of every branch (remote ones marked), drawn by the page
 * so that it takes the theme's colours and a pointer can reach every entry.
 */
function BranchSwitcher() {
  const branches = useGitLensStore((s) => s.branches);
  const summary = useGitLensStore((s) => s.summary);
  const switching = useGitLensStore((s) => s.switchingBranch);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const value = currentBranchName({ branches, summary });
  const disabled = switching !== null || branches.length === 0;
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', onDown, true);
    return () => window.removeEventListener('pointerdown', onDown, true);
  }, [open]);
  return (
    <div className="relative" ref={box}>
      <button
        type="button"
        title="Switch branch"
        aria-label="Switch branch"
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        className="inline-flex max-w-52 items-center gap-1.5 rounded-md border border-input bg-background px-2 py-0.5 text-xs disabled:opacity-60"
        onClick={() => setOpen(!open)}
      >
        {switching !== null ? <Loader2 size={13} className="shrink-0 animate-spin" /> : <GitBranch size={13} className="shrink-0 text-muted-foreground" />}
        <span className="truncate">{switching ?? value ?? 'No branch'}</span>
        <ChevronDown size={13} className="shrink-0 text-muted-foreground" />
      </button>
      {open && (
        <div
          role="listbox"
          aria-label="Branches"
          className="absolute left-0 top-full z-30 mt-1 max-h-80 w-64 overflow-auto rounded-md border border-border bg-popover py-1 text-popover-foreground shadow-xl"
        >
          {branches.map((b) => (
            <button
              key={b.fullName}
              type="button"
              role="option"
              aria-selected={b.name === value}
              data-branch-option={b.name}
              className={`block w-full truncate px-3 py-1 text-left text-xs hover:bg-accent hover:text-accent-foreground ${b.name === value ? 'font-semibold text-emerald-600 dark:text-emerald-300' : ''}`}
              onClick={() => {
                setOpen(false);
                void useGitLensStore.getState().switchBranch(b.name);
              }}
            >
              {b.isRemote ? `${b.name} (remote)` : b.name}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const REMOTE_BUTTONS: { kind: RemoteOperation; label: string; busy: string; Icon: typeof RefreshCw }[] = [
  { kind: 'fetch', label: 'Fetch', busy: 'Fetching...', Icon: RefreshCcw },
  { kind: 'pull', label: 'Pull', busy: 'Pulling...', Icon: ArrowDownToLine },
  { kind: 'push', label: 'Push', busy: 'Pushing...', Icon: ArrowUpFromLine },
];

function Header() {
  const { workspace, rootPath } = useActiveProject();
  const summary = useGitLensStore((s) => s.summary);
  const hasConflicts = useGitLensStore((s) => s.hasConflicts);
  const running = useGitLensStore((s) => s.runningOperation);
  const isRepo = summary?.isGitRepo === true;
  return (
    <div className="flex shrink-0 flex-wrap items-center gap-2 border-b border-border px-3 py-2">
      <Chip testId="gitlens-repo">
        <span className="truncate font-semibold">{summary?.repoName || workspace?.name || 'Workspace'}</span>
      </Chip>
      <Chip testId="gitlens-branch">
        <span className="h-2 w-2 shrink-0 rounded-full bg-emerald-500" />
        <span className="truncate">{summary?.branch ?? 'No branch'}</span>
        <span className="shrink-0 text-muted-foreground">{summary?.upstream ? `${summary.ahead}↑ ${summary.behind}↓` : 'local'}</span>
      </Chip>
      <BranchSwitcher />
      <Chip>
        <span className="truncate">{summary?.authorName ?? 'Git user'}</span>
      </Chip>
      <Chip>
        <span className="font-mono">{summary?.head ?? 'HEAD'}</span>
      </Chip>
      <span className="min-w-0 max-w-64 flex-1 truncate font-mono text-[11px] text-muted-foreground" title={rootPath ?? undefined}>
        {rootPath}
      </span>
      {hasConflicts && (
        <button
          type="button"
          className="inline-flex animate-pulse items-center gap-1.5 rounded-md bg-amber-500 px-2.5 py-1 text-xs font-medium text-black"
          onClick={() => useGitLensStore.getState().openConflicts()}
        >
          <AlertTriangle size={13} />
          Resolve Conflicts
        </button>
      )}
      {REMOTE_BUTTONS.map(({ kind, label, busy, Icon }) => (
        <button
          key={kind}
          type="button"
          disabled={running !== null || !isRepo}
          className="inline-flex items-center gap-1.5 rounded-md border border-border px-2.5 py-1 text-xs hover:bg-accent disabled:opacity-50"
          onClick={() => void useGitLensStore.getState().runRemote(kind)}
        >
          <Icon size={13} className={running === kind ? 'animate-spin' : ''} />
          {running === kind ? busy : label}
        </button>
      ))}
      <button type="button" title="Close Git Lens" aria-label="Close Git Lens" className="rounded-md p-1 text-muted-foreground hover:bg-accent" onClick={close}>
        <X size={16} />
      </button>
    </div>
  );
}

function Toolbar({ shownCount }: { shownCount: number }) {
  const tab = useGitLensStore((s) => s.tab);
  const scope = useGitLensStore((s) => s.scope);
  const search = useGitLensStore((s) => s.search);
  const zoom = useGitLensStore((s) => s.zoom);
  const loading = useGitLensStore((s) => s.loading);
  const branchCount = useGitLensStore((s) => s.branches.length);
  const store = useGitLensStore.getState;
  const small = 'inline-flex h-7 min-w-7 items-center justify-center rounded-md border border-border px-1.5 text-xs hover:bg-accent';
  return (
    <div className="flex shrink-0 flex-wrap items-center gap-2 border-b border-border px-3 py-1.5">
      <div role="tablist" aria-label="Git Lens views" className="flex items-center gap-1">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`rounded-md px-2.5 py-1 text-xs ${tab === t.id ? 'bg-emerald-600 text-white' : 'text-muted-foreground hover:bg-accent hover:text-accent-foreground'}`}
            onClick={() => store().setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div className="flex-1" />
      <Select aria-label="Branch scope" compact value={scope} onChange={(e) => store().setScope(e.target.value === 'current' ? 'current' : 'all')}>
        <option value="all">all branches</option>
        <option value="current">current branch</option>
      </Select>
      <input
        type="text"
        value={search}
        placeholder="Search commits, author, hash..."
        aria-label="Search commits"
        className="w-44 min-w-0 rounded-md border border-input bg-background px-2 py-1 text-xs xl:w-64 outline-none focus:border-ring"
        onChange={(e) => store().setSearch(e.target.value)}
      />
      <button type="button" aria-label="Zoom out" className={small} onClick={() => store().zoomBy(-1)}>
        -
      </button>
      <span className="w-10 text-center text-xs tabular-nums" data-testid="gitlens-zoom">{`${Math.round(zoom * 100)}%`}</span>
      <button type="button" aria-label="Zoom in" className={small} onClick={() => store().zoomBy(1)}>
        +
      </button>
      <button type="button" title="Refresh Git Lens" aria-label="Refresh Git Lens" className={small} disabled={loading} onClick={() => void store().load()}>
        <RefreshCw size={13} className={loading ? 'animate-spin' : ''} />
      </button>
      <span className="text-xs text-muted-foreground" data-testid="gitlens-counts">
        {`${shownCount} commits`} · {`${branchCount} branches`}
      </span>
    </div>
  );
}

function Skeleton() {
  return (
    <div className="grid grid-cols-3 gap-3 p-4" data-testid="gitlens-skeleton" aria-busy="true">
      {Array.from({ length: 9 }, (_, i) => (
        <div key={i} className="h-20 animate-pulse rounded-lg bg-muted" />
      ))}
    </div>
  );
}

function Body({ shown }: { shown: ReturnType<typeof filterCommits> }) {
  const { rootPath } = useActiveProject();
  const ready = useGitLensStore((s) => s.ready);
  const loading = useGitLensStore((s) => s.loading);
  const summary = useGitLensStore((s) => s.summary);
  const tab = useGitLensStore((s) => s.tab);
  const zoom = useGitLensStore((s) => s.zoom);
  if (!ready) return <Skeleton />;
  if (rootPath === null) return <EmptyState title="No active project" text="Choose a workspace or terminal source path." />;
  if (loading && summary === null) return <Skeleton />;
  if (summary && !summary.isGitRepo) return <EmptyState title="Not a Git repository" text={rootPath} />;
  if (tab === 'changes') return <ChangesTab />;
  if (tab === 'worktrees') return <WorktreesTab />;
  if (shown.length === 0) {
    return <EmptyState title={tab === 'history' ? 'No commits' : 'No graph data'} text="No commits match the current filter." />;
  }
  const cherryPick = useGitLensStore.getState().openCherryPick;
  return <CommitList key={tab} commits={shown} graph={tab === 'graph'} zoom={zoom} onCherryPick={cherryPick} />;
}

/** The open panel (the main layout shows it while the panel is open). */
export default function GitLensPanel() {
  const gpu = useGpuEffects();
  const commits = useGitLensStore((s) => s.commits);
  const search = useGitLensStore((s) => s.search);
  const conflictOpen = useGitLensStore((s) => s.conflictDialogOpen);
  const conflictRoot = useGitLensStore((s) => s.conflictRoot);
  const shown = useMemo(() => filterCommits(commits, search), [commits, search]);
  // Escape closes the panel, unless a dialog over it (which Escape closes first) is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || document.querySelector('[role="dialog"]')) return;
      e.preventDefault();
      close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div className="fixed inset-0 z-40" data-testid="gitlens-overlay">
      <div className={`absolute inset-0 bg-black/60 ${gpu ? 'backdrop-blur-sm' : ''}`} data-testid="gitlens-backdrop" onClick={close} />
      <section
        aria-label="Git Lens"
        data-testid="gitlens-panel"
        className="absolute inset-6 flex flex-col overflow-hidden rounded-xl border border-emerald-500/50 bg-background text-foreground shadow-[0_0_32px_rgba(16,185,129,0.25)]"
      >
        <Header />
        <Toolbar shownCount={shown.length} />
        <Banners />
        <div className="relative min-h-0 flex-1">
          <Body shown={shown} />
        </div>
      </section>
      <CherryPickDialog />
      {conflictRoot && (
        <ConflictDialog
          rootPath={conflictRoot}
          open={conflictOpen}
          onClose={() => useGitLensStore.getState().closeConflicts()}
          onComplete={() => void useGitLensStore.getState().conflictsCompleted()}
        />
      )}
    </div>
  );
}
