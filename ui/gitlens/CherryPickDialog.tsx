// The cherry-pick dialog: which local branch the commit goes onto.
import { Loader2, X } from 'lucide-react';
import { Select } from '../components/Select';
import { useGitLensStore } from './gitLensStore';

export const CHERRY_PICK_NOTE =
  'This switches the repository to the selected local branch, then runs git cherry-pick for this commit. If conflicts happen, Git will leave the repository in cherry-pick state so you can resolve them manually.';

export function CherryPickDialog() {
  const commit = useGitLensStore((s) => s.cherryPickCommit);
  const target = useGitLensStore((s) => s.targetBranch);
  const running = useGitLensStore((s) => s.cherryPicking);
  const branches = useGitLensStore((s) => s.branches);
  if (!commit) return null;
  const locals = branches.filter((b) => !b.isRemote);
  const store = useGitLensStore.getState;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div className="absolute inset-0 bg-black/50" data-testid="cherry-pick-backdrop" onClick={() => store().closeCherryPick()} />
      <div role="dialog" aria-modal="true" aria-label="Cherry-pick commit" className="relative w-full max-w-md rounded-lg border border-border bg-card p-4 text-card-foreground shadow-xl">
        <div className="flex items-start justify-between gap-3">
          <h2 className="text-base font-semibold">
            Cherry-pick commit <span className="font-mono text-sky-600 dark:text-sky-300">{commit.shortHash}</span>
          </h2>
          <button
            type="button"
            aria-label="Close cherry-pick dialog"
            title="Close cherry-pick dialog"
            className="rounded p-1 text-muted-foreground hover:bg-accent"
            onClick={() => store().closeCherryPick()}
          >
            <X size={16} />
          </button>
        </div>
        <p className="mt-2 line-clamp-2 text-sm">{commit.subject}</p>
        <p className="mt-1 text-xs text-muted-foreground">{`by ${commit.authorName} · ${commit.relativeTime}`}</p>
        <label className="mt-4 block text-xs font-medium" htmlFor="cherry-pick-target">
          Target branch
        </label>
        <Select
          id="cherry-pick-target"
          className="mt-1 w-full"
          value={target}
          disabled={running || locals.length === 0}
          onChange={(e) => store().setTargetBranch(e.target.value)}
        >
          {locals.map((b) => (
            <option key={b.name} value={b.name}>
              {b.isCurrent ? `${b.name} (current)` : b.name}
            </option>
          ))}
        </Select>
        <p className="mt-3 text-xs text-muted-foreground">{CHERRY_PICK_NOTE}</p>
        <div className="mt-4 flex justify-end gap-2">
          <button type="button" className="rounded-md border border-border px-3 py-1.5 text-sm hover:bg-accent" onClick={() => store().closeCherryPick()}>
            Cancel
          </button>
          <button
            type="button"
            disabled={running || !target || locals.length === 0}
            className="inline-flex items-center gap-1.5 rounded-md bg-emerald-600 px-3 py-1.5 text-sm text-white hover:bg-emerald-700 disabled:opacity-50"
            onClick={() => void store().confirmCherryPick()}
          >
            {running && <Loader2 size={14} className="animate-spin" />}
            {running ? 'Cherry-picking...' : 'Cherry-pick'}
          </button>
        </div>
      </div>
    </div>
  );
}
