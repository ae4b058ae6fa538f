// The rows of the sidebar's source tree: which entries show for a set of expanded
// folders, and how each row is drawn.
import type { ProjectFileEntry } from '../bridge/types';

export interface TreeRow {
  entry: ProjectFileEntry;
  name: string;
  depth: number;
  /** Left padding in px: 10 plus 14 per level. */
  indent: number;
  /** A folder with entries of its own in the list (its chevron is not faded). */
  hasChildren: boolean;
  isImage: boolean;
}

const IMAGE_EXTENSIONS = ['.png', '.jpg', '.jpeg', '.webp', '.gif', '.svg', '.ico'];

export function baseName(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, '');
  const i = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return i < 0 ? trimmed : trimmed.slice(i + 1);
}

export function isImageName(name: string): boolean {
  const lower = name.toLowerCase();
  return IMAGE_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

function parentOf(path: string): string | null {
  const i = path.lastIndexOf('/');
  return i < 0 ? null : path.slice(0, i);
}

/** The rows to show: an entry shows when every folder above it is expanded. */
export function visibleTreeRows(entries: readonly ProjectFileEntry[], expanded: ReadonlySet<string>): TreeRow[] {
  const parents = new Set<string>();
  for (const e of entries) {
    const p = parentOf(e.path);
    if (p !== null) parents.add(p);
  }
  const shown = (path: string): boolean => {
    for (let p = parentOf(path); p !== null; p = parentOf(p)) if (!expanded.has(p)) return false;
    return true;
  };
  const rows: TreeRow[] = [];
  for (const entry of entries) {
    if (!shown(entry.path)) continue;
    const depth = entry.path.split('/').length - 1;
    const name = baseName(entry.path);
    rows.push({
      entry,
      name,
      depth,
      indent: 10 + 14 * depth,
      hasChildren: entry.isDir && parents.has(entry.path),
      isImage: !entry.isDir && isImageName(name),
    });
  }
  return rows;
}
