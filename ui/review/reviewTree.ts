// The rows of the preview view's file tree: which entries show for a filter or a set of
// expanded folders, how each is named and indented, and the count under the filter box.
import type { ProjectFileEntry } from '../bridge/types';

export interface ReviewTreeRow {
  entry: ProjectFileEntry;
  /** The whole path while filtering, else the last path component. */
  label: string;
  /** Left padding in px: 16 plus 16 per level (the slashes in the path). */
  indent: number;
  /** A folder with entries of its own in the list (its chevron is not faded). */
  hasChildren: boolean;
}

/** The entries that can be previewed: every entry that is not a folder. */
export function previewFiles(entries: readonly ProjectFileEntry[]): ProjectFileEntry[] {
  return entries.filter((e) => !e.isDir);
}

/** "1 preview file", "2 preview files". */
export function previewCountText(count: number): string {
  return `${count} preview file${count === 1 ? '' : 's'}`;
}

function parentOf(path: string): string | null {
  const i = path.lastIndexOf('/');
  return i < 0 ? null : path.slice(0, i);
}

function lastComponent(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/**
 * The rows to show. With a filter (trimmed, case-insensitive) every entry whose path
 * contains it, by its whole path; without one, the entries whose folders above are all
 * expanded, by their last path component.
 */
export function reviewTreeRows(
  entries: readonly ProjectFileEntry[],
  expanded: ReadonlySet<string>,
  filter: string,
): ReviewTreeRow[] {
  const parents = new Set<string>();
  for (const e of entries) {
    const p = parentOf(e.path);
    if (p !== null) parents.add(p);
  }
  const needle = filter.trim().toLowerCase();
  const shown = (path: string): boolean => {
    for (let p = parentOf(path); p !== null; p = parentOf(p)) if (!expanded.has(p)) return false;
    return true;
  };
  const rows: ReviewTreeRow[] = [];
  for (const entry of entries) {
    if (needle ? !entry.path.toLowerCase().includes(needle) : !shown(entry.path)) continue;
    const level = entry.path.split('/').length - 1;
    rows.push({
      entry,
      label: needle ? entry.path : lastComponent(entry.path),
      indent: 16 + 16 * level,
      hasChildren: entry.isDir && parents.has(entry.path),
    });
  }
  return rows;
}
