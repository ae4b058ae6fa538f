// The Worktrees tab's cards: one per branch (a remote branch only when no local branch has
// its short name), each with the worktree that has it checked out, the terminals working
// in that worktree, and what can be merged where.
import type { GitLensBranch, GitLensWorktree } from '../bridge/types';

/** The name of a remote branch without its remote (origin/feature/x gives feature/x). */
export function shortName(name: string): string {
  const slash = name.indexOf('/');
  return slash < 0 ? name : name.slice(slash + 1);
}

/** The name a branch is shown and used locally by: the short name of a remote branch. */
export function localName(branch: Pick<GitLensBranch, 'name' | 'isRemote'>): string {
  return branch.isRemote ? shortName(branch.name) : branch.name;
}

export interface WorktreeEntry {
  branch: GitLensBranch;
  worktree: GitLensWorktree | null;
}

/** The worktree of a branch: by its name, else its short name, else (current branch) the current worktree. */
export function worktreeOf(branch: GitLensBranch, worktrees: readonly GitLensWorktree[]): GitLensWorktree | null {
  return (
    worktrees.find((w) => w.branch === branch.name) ??
    worktrees.find((w) => w.branch === shortName(branch.name)) ??
    (branch.isCurrent ? worktrees.find((w) => w.isCurrent) : undefined) ??
    null
  );
}

export function worktreeEntries(branches: readonly GitLensBranch[], worktrees: readonly GitLensWorktree[]): WorktreeEntry[] {
  const locals = new Set(branches.filter((b) => !b.isRemote).map((b) => b.name));
  return branches
    .filter((b) => !(b.isRemote && locals.has(shortName(b.name))))
    .map((branch) => ({ branch, worktree: worktreeOf(branch, worktrees) }));
}

/**
 * The main worktree (Git lists it first) and its branch, into which a linked worktree's
 * branch is merged back; null when it is bare or detached.
 */
export function mainWorktree(worktrees: readonly GitLensWorktree[]): (GitLensWorktree & { branch: string }) | null {
  const main = worktrees[0];
  return main && !main.isBare && main.branch ? (main as GitLensWorktree & { branch: string }) : null;
}

/** A folder path compared without a trailing slash. */
export function samePath(a: string, b: string): boolean {
  const strip = (p: string) => (p.length > 1 ? p.replace(/\/+$/, '') : p);
  return strip(a) === strip(b);
}
