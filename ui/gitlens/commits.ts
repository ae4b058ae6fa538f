// Facts about commits as the panel shows them: which match a search, how a reference badge
// is coloured, and which subjects are dimmed as merges.
import type { GitLensCommit } from '../bridge/types';

/** The commits a search shows: all for an empty query, else those whose texts contain it. */
export function filterCommits(commits: readonly GitLensCommit[], query: string): readonly GitLensCommit[] {
  const q = query.trim().toLowerCase();
  if (q === '') return commits;
  return commits.filter(
    (c) =>
      c.subject.toLowerCase().includes(q) ||
      c.authorName.toLowerCase().includes(q) ||
      c.shortHash.toLowerCase().includes(q) ||
      c.hash.toLowerCase().includes(q) ||
      c.refs.some((r) => r.toLowerCase().includes(q)),
  );
}

export const BADGE_STYLES = ['emerald', 'sky', 'violet', 'amber', 'pink', 'cyan'] as const;
export type BadgeStyle = (typeof BADGE_STYLES)[number];

/** The badge style of a reference text: a 31-hash of its UTF-16 code units, modulo 6. */
export function badgeStyle(ref: string): BadgeStyle {
  let h = 0;
  for (let i = 0; i < ref.length; i++) h = (Math.imul(31, h) + ref.charCodeAt(i)) >>> 0;
  return BADGE_STYLES[h % BADGE_STYLES.length];
}

/** Tailwind classes of each badge style: border, background and text in one hue. */
export const BADGE_CLASSES: Record<BadgeStyle, string> = {
  emerald: 'border-emerald-500/40 bg-emerald-500/15 text-emerald-600 dark:text-emerald-300',
  sky: 'border-sky-500/40 bg-sky-500/15 text-sky-600 dark:text-sky-300',
  violet: 'border-violet-500/40 bg-violet-500/15 text-violet-600 dark:text-violet-300',
  amber: 'border-amber-500/40 bg-amber-500/15 text-amber-700 dark:text-amber-300',
  pink: 'border-pink-500/40 bg-pink-500/15 text-pink-600 dark:text-pink-300',
  cyan: 'border-cyan-500/40 bg-cyan-500/15 text-cyan-700 dark:text-cyan-300',
};

/** Whether a commit's subject is dimmed: a merge (several parents, or a "merge ..." subject). */
export function isMergeLike(commit: Pick<GitLensCommit, 'parents' | 'subject'>): boolean {
  return commit.parents.length > 1 || commit.subject.toLowerCase().startsWith('merge ');
}
